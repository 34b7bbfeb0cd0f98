#!/usr/bin/env node
// A session of the demo account from Node, through the logininfo-json
// command line (no native add-on): one JSON object a line each way. It logs
// in, adds a favourite, lists the favourites and logs out.
//
//   node session.js [--log] [--bridge PATH] [CONFIG_JSON]
//   npm start -- [--log] [--bridge PATH] [CONFIG_JSON]
//
// The bridge is PATH when given, else the one LOGININFO_JSON_BRIDGE names,
// else logininfo-json on PATH (`cmake --install` puts it in <prefix>/bin;
// it finds the library and the module under that prefix itself). Its
// standard error is this program's.
//
// --log writes every object received to standard error, as redact() shows
// it: the body of a request marked "secret" (it holds the credential) hidden.
// CONFIG_JSON goes to the bridge as it is: its "log", e.g. {"log": {"level":
// "info", "to": "objects"}}, brings the module's log lines as "log" objects
// (by default there are none).
//
// Exit status: 0 when the session went as it should; 1 when it did not (an
// object that never came, the bridge ending early or exiting non-zero);
// 2 for a bad command line or a bridge that is not there.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const readline = require('readline');
const { redact } = require('./redact');

const USAGE = 'usage: session.js [--log] [--bridge PATH] [CONFIG_JSON]';
const NOT_FOUND_HINT = "(install the project, or pass the bridge's path: --bridge PATH or LOGININFO_JSON_BRIDGE)";
// How long each object the session waits for may take.
const WAIT_SECONDS = 30;

function stop(code, message) {
  console.error(`session.js: ${message}`);
  process.exit(code);
}

function parseArguments(args) {
  const options = { log: false, bridge: null, config: null };
  const usage = (message) => stop(2, `${message}\n${USAGE}`);
  for (let i = 0; i < args.length; ++i) {
    const arg = args[i];
    if (arg === '--log') {
      options.log = true;
    } else if (arg === '--bridge') {
      if (i + 1 === args.length) usage('--bridge needs the path of logininfo-json');
      options.bridge = args[++i];
    } else if (arg.startsWith('--bridge=')) {
      options.bridge = arg.slice('--bridge='.length);
    } else if (arg === '--help' || arg === '-h') {
      console.log(USAGE);
      process.exit(0);
    } else if (arg.startsWith('-')) {
      usage(`no option ${arg}`);
    } else if (options.config === null) {
      options.config = arg;
    } else {
      usage(`one CONFIG_JSON at most, not also ${arg}`);
    }
  }
  if (options.bridge === '') usage('--bridge needs the path of logininfo-json');
  return options;
}

// Why `file` cannot be run as the bridge; null when it can.
function unrunnable(file) {
  try {
    if (!fs.statSync(file).isFile()) return 'not a file';
    fs.accessSync(file, fs.constants.X_OK);
    return null;
  } catch (e) {
    if (e.code === 'ENOENT' || e.code === 'ENOTDIR') return 'no such file';
    if (e.code === 'EACCES') return 'not executable';
    return e.code || String(e);
  }
}

// The bridge's path: the one given, else LOGININFO_JSON_BRIDGE's, else the
// first logininfo-json on PATH.
function findBridge(given) {
  const named = given !== null ? ['--bridge', given] : process.env.LOGININFO_JSON_BRIDGE
    ? ['LOGININFO_JSON_BRIDGE', process.env.LOGININFO_JSON_BRIDGE] : null;
  if (named) {
    const why = unrunnable(named[1]);
    if (why) stop(2, `logininfo-json not found: ${named[0]} ${named[1]}: ${why} ${NOT_FOUND_HINT}`);
    return named[1];
  }
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir || '.', 'logininfo-json');
    if (!unrunnable(candidate)) return candidate;
  }
  return stop(2, `logininfo-json not found: not on PATH ${NOT_FOUND_HINT}`);
}

const options = parseArguments(process.argv.slice(2));
const bridgePath = findBridge(options.bridge);
const bridge = spawn(bridgePath, options.config !== null ? [options.config] : [],
  { stdio: ['pipe', 'pipe', 'inherit'] });
// The bridge goes with this process, however it ends.
process.on('exit', () => bridge.kill());
bridge.on('error', (e) => stop(2, `logininfo-json could not be run: ${bridgePath}: ${e.code || e.message}`));
// A bridge that has gone refuses its input; its end is told below.
bridge.stdin.on('error', () => {});

// Set once the session has given the bridge its last line; the bridge then
// ends with code 0 once every line is answered.
let ending = null;
bridge.on('close', (code, signal) => {
  const how = signal ? `was ended by ${signal}` : `exited with code ${code}`;
  if (!ending) stop(1, `logininfo-json ${how} before the session ended`);
  if (code !== 0) stop(1, `logininfo-json ${how} at the end of its input`);
  ending();
});

const waiting = [];
const seen = [];
readline.createInterface({ input: bridge.stdout }).on('line', (line) => {
  let object;
  try {
    object = JSON.parse(line);
  } catch (e) {
    stop(1, `logininfo-json wrote a line that is not JSON: ${line.slice(0, 200)}`);
  }
  if (options.log) console.error(`received ${JSON.stringify(redact(object))}`);
  for (let i = 0; i < waiting.length; ++i) {
    if (waiting[i].match(object)) {
      waiting.splice(i, 1)[0].resolve(object);
      return;
    }
  }
  seen.push(object);
});

const send = (object) => bridge.stdin.write(JSON.stringify(object) + '\n');
// The first object that matches, among those seen and those to come; the
// run fails, naming what it waited for, when none comes in time.
const waitFor = (what, match) => new Promise((resolve) => {
  const i = seen.findIndex(match);
  if (i >= 0) {
    resolve(seen.splice(i, 1)[0]);
    return;
  }
  const timer = setTimeout(() => stop(1, `no ${what} came within ${WAIT_SECONDS} s`), WAIT_SECONDS * 1000);
  waiting.push({ match, resolve: (o) => { clearTimeout(timer); resolve(o); } });
});
const REPLIES = ['ok', 'error', 'table', 'fieldSet'];
const reply = (extra) => waitFor(`reply to "${extra}"`, (o) => o['@extra'] === extra && REPLIES.includes(o['@type']));
const tableChange = (name, extra) => waitFor(`change of ${name} caused by "${extra}"`,
  (o) => o['@type'] === 'tableChange' && o.name === name && o['@extra'] === extra);

async function main() {
  send({ '@type': 'login', '@extra': 'login' });
  await reply('login');
  const profile = await waitFor('profile event (91000)', (o) => o['@type'] === 'event' && o.id === 91000);
  console.log(`logged in as uid ${profile.fields.uid}`);
  await tableChange('SList', 'login');

  send({ '@type': 'addFavor', sid: 50002, value: 1, '@extra': 'add' });
  await tableChange('SList', 'add');

  send({ '@type': 'getTable', table: 'SList', '@extra': 'list' });
  const favourites = await reply('list');
  if (favourites['@type'] !== 'table') stop(1, `getTable SList was refused: ${JSON.stringify(favourites)}`);
  for (const row of favourites.rows) console.log(`favourite ${row.dwSid}: ${row.strName}`);

  send({ '@type': 'logout', '@extra': 'logout' });
  await reply('logout');
  await new Promise((resolve) => {
    ending = resolve;
    bridge.stdin.end();
    setTimeout(() => stop(1, `logininfo-json did not exit within ${WAIT_SECONDS} s of the end of its input`),
      WAIT_SECONDS * 1000).unref();
  });
  if (favourites.rows.length !== 5) stop(1, `${favourites.rows.length} favourites, not the demo account's 4 and the one added`);
  process.exit(0);
}

main();
