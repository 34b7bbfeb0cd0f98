// A session of the demo account from Node, through the logininfo-json
// command line (no native add-on): one JSON object a line each way.
//
//   node session.js [--log] /path/to/logininfo-json [CONFIG_JSON]
//
// --log writes every object received to standard error, as redact() shows
// it: the body of a request marked "secret" (it holds the credential) hidden.
// CONFIG_JSON goes to the bridge as it is: its "log", e.g. {"log": {"level":
// "info", "to": "objects"}}, brings the module's log lines as "log" objects
// (by default there are none).
'use strict';
const { spawn } = require('child_process');
const readline = require('readline');
const { redact } = require('./redact');

const args = process.argv.slice(2);
const logging = args[0] === '--log';
if (logging) args.shift();
const bridge = spawn(args[0], args[1] ? [args[1]] : [], { stdio: ['pipe', 'pipe', 'ignore'] });
// The bridge goes with this process, however it ends.
process.on('exit', () => bridge.kill());
const waiting = [];
const seen = [];
readline.createInterface({ input: bridge.stdout }).on('line', (line) => {
  const object = JSON.parse(line);
  if (logging) console.error(`received ${JSON.stringify(redact(object))}`);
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
// run fails, naming what it waited for, when none comes within 30 s.
const waitFor = (match) => new Promise((resolve) => {
  const i = seen.findIndex(match);
  if (i >= 0) {
    resolve(seen.splice(i, 1)[0]);
    return;
  }
  const timer = setTimeout(() => {
    console.error(`no object matching ${match} within 30 s`);
    process.exit(1);
  }, 30000);
  waiting.push({ match, resolve: (o) => { clearTimeout(timer); resolve(o); } });
});
const reply = (extra) => waitFor((o) => o['@extra'] === extra && ['ok', 'error', 'table', 'fieldSet'].includes(o['@type']));

async function main() {
  send({ '@type': 'login', '@extra': 'login' });
  await reply('login');
  const profile = await waitFor((o) => o['@type'] === 'event' && o.id === 91000);
  console.log(`logged in as uid ${profile.fields.uid}`);
  await waitFor((o) => o['@type'] === 'tableChange' && o.name === 'SList' && o['@extra'] === 'login');

  send({ '@type': 'addFavor', sid: 50002, value: 1, '@extra': 'add' });
  await waitFor((o) => o['@type'] === 'tableChange' && o.name === 'SList' && o['@extra'] === 'add');

  send({ '@type': 'getTable', table: 'SList', '@extra': 'list' });
  const favourites = await reply('list');
  for (const row of favourites.rows) console.log(`favourite ${row.dwSid}: ${row.strName}`);

  send({ '@type': 'logout', '@extra': 'logout' });
  await reply('logout');
  bridge.stdin.end();
  bridge.on('exit', (code) => process.exit(favourites.rows.length === 5 && code === 0 ? 0 : 1));
  setTimeout(() => {
    console.error('the bridge did not exit within 30 s of the end of its input');
    process.exit(1);
  }, 30000).unref();
}

main();
