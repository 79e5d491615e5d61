// The page around the game, set up before its main: the data folder kept in IndexedDB, audio let
// out on the first tap, the back gesture, and the hook the browser test reads the game through.
Module['preRun'] = Module['preRun'] || [];

// The player's data (settings store, leaderboard, consent) lives in /data, copied to and from
// IndexedDB as a whole. The game starts once the saved copy is in.
var orbDataDir = '/data';
Module['preRun'].push(function() {
  FS.mkdir(orbDataDir);
  FS.mount(IDBFS, {}, orbDataDir);
  ENV['ORBELLO_DATA_DIR'] = orbDataDir;
  addRunDependency('orb-saved-data');
  FS.syncfs(true, function(err) {
    if (err) console.error('storage: cannot read the saved data (' + err + '); starting without it');
    removeRunDependency('orb-saved-data');
  });
});

// Write-backs run one at a time; requests during one fold into a single one after it, so the last
// commit always reaches IndexedDB.
var orbPersist = {busy: false, again: false, waiters: [], failures: 0};
Module['orbPersist'] = function() {
  if (orbPersist.busy) {
    orbPersist.again = true;
    return;
  }
  orbPersist.busy = true;
  FS.syncfs(false, function(err) {
    orbPersist.busy = false;
    if (err) {
      orbPersist.failures++;
      console.error('storage: cannot save to IndexedDB (' + err + ')');
    }
    if (orbPersist.again) {
      orbPersist.again = false;
      Module['orbPersist']();
      return;
    }
    var waiters = orbPersist.waiters;
    orbPersist.waiters = [];
    waiters.forEach(function(w) { w(); });
  });
};
// A tab closed or put away right after a commit: one more write-back while the page still can.
window.addEventListener('pagehide', function() { if (Module['calledRun']) Module['orbPersist'](); });

// Browsers keep audio suspended until the player touches the page; every context the game makes
// is resumed on the first tap, click or key.
var orbAudioContexts = [];
var orbAudioUnlocked = false;
(function() {
  var Base = window.AudioContext || window.webkitAudioContext;
  if (!Base) return;
  var Tracked = function(options) {
    var ctx = new Base(options);
    orbAudioContexts.push(ctx);
    return ctx;
  };
  Tracked.prototype = Base.prototype;
  window.AudioContext = Tracked;
  if (window.webkitAudioContext) window.webkitAudioContext = Tracked;
  var resume = function() {
    orbAudioUnlocked = true;
    orbAudioContexts.forEach(function(ctx) { if (ctx.state !== 'running') ctx.resume(); });
  };
  ['pointerdown', 'touchend', 'keydown'].forEach(function(kind) {
    window.addEventListener(kind, resume, {capture: true});
  });
})();

// Out of sight, the game stands still (its frame loop skips the page's hidden frames) and is quiet.
document.addEventListener('visibilitychange', function() {
  orbAudioContexts.forEach(function(ctx) {
    if (document.hidden) ctx.suspend();
    else if (orbAudioUnlocked) ctx.resume();
  });
});

// The back key or gesture: one history entry of our own that the back action pops; the game hears
// it as the Escape key and the entry is put back, so the page itself is never left by accident.
Module['preRun'].push(function() {
  history.replaceState({orbello: 'base'}, '');
  history.pushState({orbello: 'game'}, '');
  window.addEventListener('popstate', function() {
    if (!Module['calledRun']) return;
    history.pushState({orbello: 'game'}, '');
    Module['ccall']('orb_web_back', null, [], []);
  });
});

// What the browser test reads: answers come from the game's own script references and points.
window.orbello = {
  // Frames the game has drawn since its scene loaded (0 until then).
  frames: function() { return Module['calledRun'] ? Module['ccall']('orb_web_frames', 'number', [], []) : 0; },
  value: function(ref) { return JSON.parse(Module['ccall']('orb_web_value', 'string', ['string'], [ref])); },
  // "#Type.Method", "@REF" or "world X Y Z" to a point in page (CSS) pixels.
  point: function(where) {
    var r = JSON.parse(Module['ccall']('orb_web_point', 'string', ['string'], [where]));
    if (r.error) return r;
    var canvas = Module['canvas'], box = canvas.getBoundingClientRect();
    return {x: box.left + r.x * box.width / canvas.width, y: box.top + r.y * box.height / canvas.height};
  },
  // Resolves once every write-back asked for so far has reached IndexedDB.
  saved: function() {
    return new Promise(function(resolve) {
      if (!orbPersist.busy) return resolve(orbPersist.failures);
      orbPersist.waiters.push(function() { resolve(orbPersist.failures); });
    });
  },
};
