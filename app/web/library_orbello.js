// The page's side of src/platform/web/Page.h, linked into both browser builds (the node build runs
// scripts and has no page: every call there is a no-op).
mergeInto(LibraryManager.library, {
  orb_web_in_page: function() {
    return typeof window !== 'undefined' && typeof document !== 'undefined' ? 1 : 0;
  },

  orb_web_persist: function() {
    if (Module.orbPersist) Module.orbPersist();
  },

  orb_web_hidden: function() {
    return typeof document !== 'undefined' && document.hidden ? 1 : 0;
  },

  orb_web_frame_shown: function() {
    if (Module['orbFrameShown']) Module['orbFrameShown']();
  },

  orb_web_fail: function(why) {
    if (Module['orbFailed']) Module['orbFailed'](UTF8ToString(why));
  },

  orb_web_open: function(url) {
    if (typeof window === 'undefined') return;
    var address = UTF8ToString(url);
    // The game checks addresses before this; a second check costs nothing here.
    if (!/^https?:\/\//i.test(address)) return;
    window.open(address, '_blank', 'noopener,noreferrer');
  },

  orb_web_offer: function(name, mime, bytes, size, text, link) {
    if (typeof window === 'undefined') return;
    var fileName = UTF8ToString(name), type = UTF8ToString(mime);
    var message = UTF8ToString(text), address = UTF8ToString(link);
    // A copy: the game's memory may move (it grows) before the share sheet reads it.
    var blob = new Blob([HEAPU8.slice(bytes, bytes + size)], {type: type});
    var download = function() {
      var a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = fileName;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function() { URL.revokeObjectURL(a.href); }, 60000);
    };
    var shared = {files: [new File([blob], fileName, {type: type})]};
    if (message) shared.text = message;
    if (address) shared.url = address;
    if (navigator.canShare && navigator.canShare(shared)) {
      navigator.share(shared).catch(function(e) {
        // The player closing the sheet is an answer; anything else (no recent tap, a policy) is not.
        if (!e || e.name !== 'AbortError') download();
      });
    } else {
      download();
    }
  },
});
