// The Node example as a user runs it: the build installed into a scratch
// prefix (`cmake --install`), examples/node/session.js run against the
// bridge of <prefix>/bin, found on PATH, through LOGININFO_JSON_BRIDGE and
// through --bridge, with nothing pointing into the build tree; its exact
// output, and its exact messages and exit codes when the bridge is not
// there, cannot run, or exits early. Its package.json is checked against
// the project's version.
//
//   node installed.js CMAKE BUILD_DIR WORK_DIR EXAMPLE_DIR VERSION
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const [cmake, buildDir, work, exampleDir, version] = process.argv.slice(2);
const prefix = path.join(work, 'prefix');
const bridge = path.join(prefix, 'bin', 'logininfo-json');
const session = path.join(exampleDir, 'session.js');
const failures = [];

function fail(message) {
  failures.push(message);
  console.error(`FAIL: ${message}`);
}

fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
const install = spawnSync(cmake, ['--install', buildDir, '--prefix', prefix], { encoding: 'utf8', timeout: 300000 });
if (install.status !== 0) {
  console.error(`cmake --install failed (${install.status}):\n${install.stdout}${install.stderr}`);
  process.exit(1);
}

// The package: the project's version, private, no dependencies, runnable.
const pkg = JSON.parse(fs.readFileSync(path.join(exampleDir, 'package.json'), 'utf8'));
if (pkg.version !== version) fail(`package.json has version ${pkg.version}, the project ${version}`);
if (pkg.private !== true) fail('package.json is not private');
if (JSON.stringify(pkg.engines) !== '{"node":">=18"}') fail(`package.json's engines: ${JSON.stringify(pkg.engines)}`);
for (const key of ['dependencies', 'devDependencies', 'peerDependencies', 'optionalDependencies']) {
  if (key in pkg) fail(`package.json has ${key}`);
}
if (pkg.bin?.['logininfo-session'] !== 'session.js') fail(`package.json's bin: ${JSON.stringify(pkg.bin)}`);
if (pkg.scripts?.start !== 'node session.js') fail(`package.json's start: ${JSON.stringify(pkg.scripts)}`);
if (!fs.existsSync(path.join(exampleDir, pkg.main))) fail(`package.json's main ${pkg.main} is not there`);
try {
  fs.accessSync(session, fs.constants.X_OK);
} catch (e) {
  fail('session.js (the package\'s bin) is not executable');
}

// Folders that hold no logininfo-json; a file that is not executable; a
// "bridge" that a signal ends.
const empty = path.join(work, 'empty');
fs.mkdirSync(empty);
const plain = path.join(work, 'plain');
fs.writeFileSync(plain, 'not a program\n', { mode: 0o644 });
const killed = path.join(work, 'killed');
fs.writeFileSync(killed, '#!/bin/sh\nkill -KILL $$\n', { mode: 0o755 });
const absent = path.join(work, 'absent', 'logininfo-json');

const SESSION_OUT = [
  'logged in as uid 1001',
  'favourite 50001: Lobby',
  'favourite 50002: Music Hall',
  'favourite 50003: Caf\u00e9 Nocturne',
  'favourite 50004: \u591c\u732b\u5b50\u9891\u9053',
  'favourite 50006: Retro Games',
].map((line) => line + '\n').join('');
const HINT = "(install the project, or pass the bridge's path: --bridge PATH or LOGININFO_JSON_BRIDGE)";
const USAGE = 'usage: session.js [--log] [--bridge PATH] [CONFIG_JSON]\n';

// A clean environment: PATH as the case gives it, no variable of the build;
// the sanitizer's options when the build has them.
function environment(extra) {
  const env = { HOME: work, LC_ALL: 'C.UTF-8', PATH: empty };
  for (const name of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'TSAN_OPTIONS', 'LSAN_OPTIONS']) {
    if (process.env[name]) env[name] = process.env[name];
  }
  return { ...env, ...extra };
}

const cases = [
  { label: 'the bridge on PATH', env: { PATH: `${path.join(prefix, 'bin')}:/usr/bin:/bin` }, args: [],
    out: SESSION_OUT, err: '', status: 0 },
  { label: 'the bridge by --bridge', args: ['--bridge', bridge], out: SESSION_OUT, err: '', status: 0 },
  { label: 'the bridge by --bridge=', args: [`--bridge=${bridge}`, '{"clock":"simulated"}'], out: SESSION_OUT, err: '',
    status: 0 },
  { label: 'the bridge by LOGININFO_JSON_BRIDGE', env: { LOGININFO_JSON_BRIDGE: bridge }, args: [],
    out: SESSION_OUT, err: '', status: 0 },
  { label: '--bridge before LOGININFO_JSON_BRIDGE', env: { LOGININFO_JSON_BRIDGE: absent }, args: ['--bridge', bridge],
    out: SESSION_OUT, err: '', status: 0 },
  { label: 'no bridge anywhere', args: [], out: '',
    err: `session.js: logininfo-json not found: not on PATH ${HINT}\n`, status: 2 },
  { label: 'an empty LOGININFO_JSON_BRIDGE is none', env: { LOGININFO_JSON_BRIDGE: '' }, args: [], out: '',
    err: `session.js: logininfo-json not found: not on PATH ${HINT}\n`, status: 2 },
  { label: '--bridge names no file', args: ['--bridge', absent], out: '',
    err: `session.js: logininfo-json not found: --bridge ${absent}: no such file ${HINT}\n`, status: 2 },
  { label: 'LOGININFO_JSON_BRIDGE names no file', env: { LOGININFO_JSON_BRIDGE: absent }, args: [], out: '',
    err: `session.js: logininfo-json not found: LOGININFO_JSON_BRIDGE ${absent}: no such file ${HINT}\n`, status: 2 },
  { label: '--bridge names a folder', args: ['--bridge', empty], out: '',
    err: `session.js: logininfo-json not found: --bridge ${empty}: not a file ${HINT}\n`, status: 2 },
  { label: '--bridge names a file that is not executable', args: ['--bridge', plain], out: '',
    err: `session.js: logininfo-json not found: --bridge ${plain}: not executable ${HINT}\n`, status: 2 },
  { label: '--bridge without its path', args: ['--bridge'], out: '',
    err: `session.js: --bridge needs the path of logininfo-json\n${USAGE}`, status: 2 },
  { label: 'an option it does not have', args: ['--bridge', bridge, '--verbose'], out: '',
    err: `session.js: no option --verbose\n${USAGE}`, status: 2 },
  { label: 'two configurations', args: ['{}', '{}'], out: '',
    err: `session.js: one CONFIG_JSON at most, not also {}\n${USAGE}`, status: 2 },
  { label: '--help', args: ['--help'], out: USAGE, err: '', status: 0 },
  // The bridge's standard error is the program's: its own message, then
  // the program's report of its exit.
  { label: 'the bridge refuses its configuration', args: ['--bridge', bridge, '{"nosuch":1}'], out: '',
    err: 'logininfo-json: {"@type":"lastError","message":"field \'nosuch\': the configuration has no such field"}\n' +
      'session.js: logininfo-json exited with code 1 before the session ended\n', status: 1 },
  { label: 'the bridge refuses an outbox budget below its least', args: ['--bridge', bridge, '{"maxOutboxBytes":1023}'],
    out: '',
    err: "logininfo-json: field 'maxOutboxBytes': the bridge needs at least 1024 bytes (it learns through the outbox " +
      'that every line is answered)\n' +
      'session.js: logininfo-json exited with code 1 before the session ended\n', status: 1 },
  { label: 'the bridge ended by a signal', args: ['--bridge', killed], out: '',
    err: 'session.js: logininfo-json was ended by SIGKILL before the session ended\n', status: 1 },
];

for (const c of cases) {
  const ran = spawnSync('/usr/bin/node', [session, ...c.args],
    { env: environment(c.env || {}), cwd: work, encoding: 'utf8', timeout: 120000 });
  if (ran.error) {
    fail(`${c.label}: session.js did not run to its end within 120 s: ${ran.error.message}`);
    continue;
  }
  if (ran.stdout !== c.out) fail(`${c.label}: standard output\n${ran.stdout}\nexpected\n${c.out}`);
  if (ran.stderr !== c.err) fail(`${c.label}: standard error\n${ran.stderr}\nexpected\n${c.err}`);
  if (ran.status !== c.status) fail(`${c.label}: exit code ${ran.status} (signal ${ran.signal}), expected ${c.status}`);
}

if (failures.length) {
  console.error(`${failures.length} failures`);
  process.exit(1);
}
console.log(`the Node example against ${prefix}: ${cases.length} cases as expected`);
