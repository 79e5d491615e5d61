// The browser build in Debian's headless Chromium with software WebGL, at a phone's size and by
// touch: the page starts clean, consent is answered by a tap, a solo level is played to its end
// with magnets picked and dropped by touch, the level counter moves, and after a reload the money
// and the consent decision are still there. Screenshots of each step go to build/web-test/.
//
//   node tests/web/browser.test.mjs [BUILD-DIR]     (default build/web; needs /usr/bin/chromium)
import {mkdirSync, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {launch, phone, serve} from './page.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = path.resolve(process.argv[2] || path.join(repo, 'build/web'));
const shots = path.join(repo, 'build/web-test');
// Software WebGL draws a frame in tens of milliseconds to a second; every wait is on game state
// and gives up after this long.
const patience = Number(process.env.ORB_WEB_TIMEOUT_MS || 180000);

const server = await serve(site);
const address = server.address;
rmSync(shots, {recursive: true, force: true});
mkdirSync(shots, {recursive: true});
const profile = mkdtempSync(path.join(tmpdir(), 'orbello-chromium-'));  // one for the run: IndexedDB outlives the reload
const browser = await launch(profile);

let step = 0;
const problems = [];
const page = await browser.newPage();
page.on('pageerror', e => problems.push(`page error: ${e.message}`));
page.on('console', m => { if (m.type() === 'error') console.log(`console: ${m.text()}`); });
await page.emulate({userAgent: await browser.userAgent(), viewport: phone});

async function shot(what) {
  step++;
  const file = path.join(shots, `${String(step).padStart(2, '0')}-${what}.png`);
  await page.screenshot({path: file});
  console.log(`step ${step}: ${what} (${path.relative(repo, file)})`);
}

const value = ref => page.evaluate(r => window.orbello.value(r), ref);
// Waits until the script reference compares true; `test` gets the reference's value.
async function waitFor(ref, test, what) {
  try {
    await page.waitForFunction(
      (r, t) => {
        const v = window.orbello && window.orbello.frames() > 0 ? window.orbello.value(r) : null;
        return v && 'value' in v && new Function('v', `return ${t}`)(v.value);
      },
      {timeout: patience, polling: 100}, ref, test);
  } catch (e) {
    throw new Error(`${what}: ${ref} never satisfied ${test} (last: ${JSON.stringify(await value(ref).catch(() => null))})`);
  }
}
async function waitFrames(n) {
  const from = await page.evaluate(() => window.orbello.frames());
  await page.waitForFunction((f, k) => window.orbello.frames() >= f + k, {timeout: patience, polling: 50}, from, n);
}
async function pointOf(where) {
  const p = await page.evaluate(s => window.orbello.point(s), where);
  if (p.error) throw new Error(`no point for ${where}: ${p.error}`);
  return p;
}
// One finger down and up at the point, as a player's tap.
async function tap(where) {
  const p = await pointOf(where);
  await page.touchscreen.tap(p.x, p.y);
}
async function loadPage(what) {
  await page.goto(address, {waitUntil: 'load', timeout: patience});
  await page.waitForFunction(() => window.orbello && window.orbello.frames() > 2, {timeout: patience, polling: 100});
  await shot(what);
}
function expect(ok, what) {
  if (!ok) problems.push(what);
}

try {
  await loadPage('loaded');
  const canvas = await page.evaluate(() => {
    const c = document.querySelector('canvas'), r = c.getBoundingClientRect();
    return {w: c.width, h: c.height, cssW: r.width, cssH: r.height, scrollable: document.documentElement.scrollHeight > innerHeight};
  });
  expect(canvas.cssW === 390 && canvas.cssH === 844, `canvas fills the viewport: ${JSON.stringify(canvas)}`);
  expect(canvas.w === 780 && canvas.h === 1688, `canvas drawn at the device's pixel ratio: ${JSON.stringify(canvas)}`);
  expect(!canvas.scrollable, 'the page does not scroll');

  await waitFor('path:/AdsHandler/AdsCanvas/ConsentQuestion.active', 'v === true', 'the consent question shows');
  await tap('@path:/AdsHandler/AdsCanvas/ConsentQuestion/Panel/Yes');
  await waitFor('path:/AdsHandler/AdsCanvas/ConsentQuestion.active', 'v === false', 'a tap answers the consent question');
  await waitFor('MagnetGameController.MainMenu.active', 'v === true', 'the main menu follows');
  await shot('consent-answered');

  // Put out of sight, the game's time stands still however many animation frames pass.
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
    document.dispatchEvent(new Event('visibilitychange'));
  });
  const hiddenAt = (await value('time')).value;
  await page.evaluate(() => new Promise(done => {
    let n = 0;
    const tick = () => (++n >= 30 ? done() : requestAnimationFrame(tick));
    requestAnimationFrame(tick);
  }));
  expect((await value('time')).value === hiddenAt, 'a hidden page pauses game time');
  await page.evaluate(() => {
    delete document.hidden;
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await waitFrames(5);
  expect((await value('time')).value > hiddenAt, 'game time runs again once the page is back');

  // The back gesture goes to the game (as Escape) and never leaves the page.
  const here = page.url();
  await page.evaluate(() => history.back());
  await waitFrames(10);
  expect(page.url() === here, `the back gesture stays on the page (${page.url()})`);
  // On the main menu the back key asks before it quits; No leaves the menu as it was.
  await waitFor('path:/Dialog.active', 'v === true', 'the back gesture on the main menu asks to quit');
  await shot('back-asks-to-quit');
  await tap('@path:/Dialog/Dim/Box/No');
  await waitFor('path:/Dialog.active', 'v !== true', 'No closes the quit question');

  const money = (await value('GameManager.totalMoney')).value;
  const counter = (await value('setting:LevelCounter')).value || 0;
  await tap('#MagnetGameController.OnSoloClickedClicked');
  await waitFor('MagnetGameController.canPlay', 'v === true', 'a solo level starts');
  await shot('level-started');

  // Three magnets far apart on the board: none attracts another, and the level is won.
  const drops = [[-2.2, -0.35, -2.5], [2.2, -0.35, 0], [-2.2, -0.35, 2.5]];
  for (let k = 0; k < drops.length; k++) {
    const before = (await value(`MagnetGameController.userMagnets.count`)).value;
    await tap(`@MagnetGameController.userMagnets[${k}]`);
    await waitFrames(18);
    await tap(`world ${drops[k].join(' ')}`);
    await waitFrames(30);
    if (k === 0) {
      await shot('magnet-dropped');
      expect(before >= drops.length, `the tray holds the level's magnets: ${before}`);
    }
  }
  await waitFor('setting:LevelCounter', `v === ${counter + 1}`, "the level's counter moves");
  await waitFor('LevelCompleteScript.nextButton.localScale.x', 'v >= 0.99', 'the level is won');
  await shot('level-won');
  await tap('#LevelCompleteScript.OnNextButtonClicked');
  await waitFor('MagnetGameController.MainMenu.active', 'v === true', 'Next leads back to the menu');
  await waitFor('GameManager.totalMoney', `v > ${money}`, 'the reward is paid');
  const paid = (await value('GameManager.totalMoney')).value;
  await shot('reward-paid');
  const failures = await page.evaluate(() => window.orbello.saved());
  expect(failures === 0, `every write-back reached IndexedDB (${failures} failed)`);

  await loadPage('reloaded');
  expect((await value('setting:Money')).value === paid, `the money survives the reload: ${JSON.stringify(await value('setting:Money'))} against ${paid}`);
  expect((await value('setting:LevelCounter')).value === counter + 1, 'the level counter survives the reload');
  await waitFor('MagnetGameController.MainMenu.active', 'v === true', 'the menu shows after the reload');
  expect((await value('path:/AdsHandler/AdsCanvas/ConsentQuestion.active')).value === false,
         'the consent decision survives the reload (no question asked again)');
  await shot('after-reload');
} catch (e) {
  problems.push(e.message);
  await shot('failed').catch(() => {});
} finally {
  await browser.close();
  server.close();
  rmSync(profile, {recursive: true, force: true});
}

if (problems.length) {
  for (const p of problems) console.log(`FAIL ${p}`);
  process.exit(1);
}
console.log('browser test passed');
