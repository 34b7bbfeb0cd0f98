// A session of the demo account from Node, through the logininfo-json
// command line (no native add-on): one JSON object a line each way.
//
//   node session.js /path/to/logininfo-json [CONFIG_JSON]
'use strict';
const { spawn } = require('child_process');
const readline = require('readline');

const bridge = spawn(process.argv[2], process.argv[3] ? [process.argv[3]] : [], { stdio: ['pipe', 'pipe', 'ignore'] });
const waiting = [];
const seen = [];
readline.createInterface({ input: bridge.stdout }).on('line', (line) => {
  const object = JSON.parse(line);
  seen.push(object);
  for (let i = 0; i < waiting.length; ++i) {
    if (waiting[i].match(object)) {
      waiting.splice(i, 1)[0].resolve(object);
      return;
    }
  }
});

const send = (object) => bridge.stdin.write(JSON.stringify(object) + '\n');
// The first object that matches, among those seen and those to come.
const waitFor = (match) => new Promise((resolve) => {
  const i = seen.findIndex(match);
  if (i >= 0) resolve(seen.splice(i, 1)[0]);
  else waiting.push({ match, resolve });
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
}

main();
