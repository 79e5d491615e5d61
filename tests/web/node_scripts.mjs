// The game's shipped scripts, and a few broken runs, on the node build of the browser version
// against the native binary: the same exit code and the same messages on stderr for each.
//
//   node tests/web/node_scripts.mjs NATIVE-BINARY NODE-BUILD-JS
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readdirSync, writeFileSync, rmSync, existsSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const [nativeBin, nodeJs] = process.argv.slice(2).map(p => path.resolve(p));
if (!nativeBin || !nodeJs || !existsSync(nativeBin) || !existsSync(nodeJs)) {
  console.error('usage: node_scripts.mjs NATIVE-BINARY NODE-BUILD-JS (both must exist)');
  process.exit(2);
}

const scratch = mkdtempSync(path.join(tmpdir(), 'orbello-node-scripts-'));
const misspelt = path.join(scratch, 'misspelt.orb');
writeFileSync(misspelt, 'frames 1\ntapp 1 1\n');
const boardScene = path.join(repo, 'tests/data/scenes/script_board.json');

const cases = [];
// Every shipped script; the ones beside the test data run on the small board scene they are for.
for (const dir of readdirSync(path.join(repo, 'tests'))) {
  const scripts = path.join(repo, 'tests', dir, 'scripts');
  if (!existsSync(scripts)) continue;
  for (const f of readdirSync(scripts).filter(f => f.endsWith('.orb')).sort()) {
    const args = ['--script', path.join(scripts, f)];
    if (dir === 'data') args.push('--scene', boardScene);
    cases.push({name: `${dir}/${f}`, args});
  }
}
cases.push(
  {name: 'a misspelt command', args: ['--script', misspelt], rc: 2},
  {name: 'a missing script', args: ['--script', path.join(scratch, 'none.orb')], rc: 2},
  {name: 'a bad option', args: ['--fps', '0'], rc: 2},
);

// "audio: ..." says whether this machine has a sound card, not what the game did.
const messages = text => text.split('\n').filter(l => l && !l.startsWith('audio: ')).join('\n');

function run(command, args) {
  const cwd = mkdtempSync(path.join(scratch, 'run-'));
  const r = spawnSync(command, args, {
    cwd, encoding: 'utf8', timeout: 300000,
    env: {...process.env, ORB_ASSETS: path.join(repo, 'assets'), ORBELLO_DATA_DIR: path.join(cwd, 'data'),
          SDL_AUDIODRIVER: 'dummy'},
  });
  if (r.error) throw new Error(`${command}: ${r.error.message}`);
  return {rc: r.status, stderr: messages(r.stderr)};
}

// The game's coroutines need WebAssembly tail calls: on by default from node 20, behind a flag before.
const nodeFlags = Number(process.versions.node.split('.')[0]) < 20 ? ['--experimental-wasm-return-call'] : [];

let failed = 0;
const seen = new Set();
for (const c of cases) {
  const native = run(nativeBin, c.args);
  const web = run(process.execPath, [...nodeFlags, nodeJs, ...c.args]);
  const problems = [];
  if (web.rc !== native.rc) problems.push(`exit ${web.rc}, native ${native.rc}`);
  if (web.stderr !== native.stderr) problems.push(`stderr\n--- web:\n${web.stderr}\n--- native:\n${native.stderr}`);
  if (c.rc !== undefined && native.rc !== c.rc) problems.push(`native exit ${native.rc}, expected ${c.rc}`);
  seen.add(native.rc);
  if (problems.length) {
    failed++;
    console.log(`FAIL ${c.name}: ${problems.join('; ')}`);
  } else {
    console.log(`ok   ${c.name} (exit ${web.rc})`);
  }
}
// The comparison means little unless passing, failing and broken runs were all among the cases.
for (const rc of [0, 1, 2]) {
  if (!seen.has(rc)) {
    failed++;
    console.log(`FAIL no case ended with exit ${rc}`);
  }
}
rmSync(scratch, {recursive: true, force: true});
console.log(failed ? `${failed} of ${cases.length} cases differ` : `all ${cases.length} cases agree`);
process.exit(failed ? 1 : 0);
