// What the browser test and the page benchmark share: the built page served on 127.0.0.1, and
// Debian's Chromium, headless with software WebGL.
import {createServer} from 'node:http';
import {existsSync, readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream'};

// Serves `site` (a build/web folder) until close(); `address` ends with '/'.
export async function serve(site) {
  for (const f of ['index.html', 'orbello.js', 'orbello.wasm', 'orbello.data']) {
    if (!existsSync(path.join(site, f))) throw new Error(`${site}/${f} is missing; run scripts/web.sh first`);
  }
  const root = path.resolve(site);
  const server = createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store'});
    res.end(readFileSync(file));
  });
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  return {address: `http://127.0.0.1:${server.address().port}/`, close: () => server.close()};
}

// `profile` is the user data folder: one for a whole run keeps IndexedDB across reloads.
export function launch(profile) {
  return puppeteer.launch({
    executablePath: process.env.ORB_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
           '--autoplay-policy=user-gesture-required', '--disable-background-timer-throttling'],
  });
}

// A phone: 390 x 844 CSS pixels at twice the density, touch only.
export const phone = {width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true};
