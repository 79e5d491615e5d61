// The page in headless Chromium with software WebGL (as the browser test runs it), at a phone's
// size: the sizes it downloads, the time from navigation to its first game frame (the consent
// question over the menu, ready for a tap), and the frame rate on that screen. Each load is a
// fresh browser profile, so nothing is cached between runs.
//
//   node bench/web_page.mjs [BUILD-DIR] [LOADS]      (default build/web, 5 loads)
import {mkdtempSync, readFileSync, rmSync, statSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {gzipSync} from 'node:zlib';
import {launch, phone, serve} from '../tests/web/page.mjs';

const site = path.resolve(process.argv[2] || 'build/web');
const loads = Number(process.argv[3] || 5);
const frameSeconds = 5;  // of wall-clock time counted for the frame rate, per load

const mb = n => (n / 1e6).toFixed(2) + ' MB';
for (const f of ['orbello.wasm', 'orbello.data', 'orbello.js']) {
  const file = path.join(site, f);
  console.log(`${f}: ${mb(statSync(file).size)} raw, ${mb(gzipSync(readFileSync(file), {level: 9}).length)} gzip -9`);
}

const server = await serve(site);
const firstFrame = [], fps = [];
for (let k = 0; k < loads; k++) {
  const profile = mkdtempSync(path.join(tmpdir(), 'orbello-bench-'));
  const browser = await launch(profile);
  try {
    const page = await browser.newPage();
    await page.emulate({userAgent: await browser.userAgent(), viewport: phone});
    await page.goto(server.address, {waitUntil: 'load', timeout: 300000});
    await page.waitForFunction(() => window.Module && Module.orbFirstFrameMs > 0, {timeout: 300000, polling: 50});
    firstFrame.push(await page.evaluate(() => Module.orbFirstFrameMs));
    fps.push(await page.evaluate(seconds => new Promise(done => {
      const f0 = window.orbello.frames(), t0 = performance.now();
      setTimeout(() => done((window.orbello.frames() - f0) * 1000 / (performance.now() - t0)), seconds * 1000);
    }), frameSeconds));
  } finally {
    await browser.close();
    rmSync(profile, {recursive: true, force: true});
  }
}
server.close();

const median = xs => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const row = (what, xs, unit, digits) =>
  console.log(`${what}: median ${median(xs).toFixed(digits)} ${unit} (min ${Math.min(...xs).toFixed(digits)}, max ${Math.max(...xs).toFixed(digits)}, ${xs.length} loads)`);
row('navigation to first game frame', firstFrame, 'ms', 0);
row('frame rate on the consent screen', fps, 'frames/s', 1);
