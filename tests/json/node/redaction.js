// The Node example's redact() on every object the logininfo-json bridge
// gives, with either back end: a log of them all never holds the
// credential, though the transport's profile request carries it in its
// body, and the example's own --log never does either.
//
//   node redaction.js /path/to/logininfo-json /path/to/liblogininfo.so /path/to/session.js
'use strict';
const { spawn, spawnSync } = require('child_process');
const readline = require('readline');
const path = require('path');

const [bridgePath, modulePath, sessionJs] = process.argv.slice(2);
const { redact } = require(path.join(path.dirname(sessionJs), 'redact'));
const CREDENTIAL = 'Zq7-a-credential-no-log-may-hold';

// The credential as text and base64-encoded at each of the three alignments.
const forms = [CREDENTIAL];
for (let lead = 0; lead < 3; ++lead) {
  const shifted = Buffer.concat([Buffer.alloc(lead, 'x'), Buffer.from(CREDENTIAL)]);
  const encoded = shifted.subarray(0, Math.floor(shifted.length / 3) * 3).toString('base64');
  forms.push(encoded.substring(lead ? 4 : 0).substring(0, 20));
}
const holdsCredential = (text) => forms.some((f) => text.includes(f));

function fail(message) {
  console.error(message);
  process.exit(1);
}

// One bridge run: the objects it gave, as given and as logged.
function run(backend) {
  return new Promise((resolve) => {
    const config = { backend, module: modulePath, session: { uid: 1001, credential: CREDENTIAL } };
    const bridge = spawn(bridgePath, [JSON.stringify(config)], { stdio: ['pipe', 'pipe', 'ignore'] });
    const objects = [];
    const log = [];
    const timer = setTimeout(() => {
      bridge.kill();
      fail(`${backend}: the bridge did not answer every line and exit within 30 s`);
    }, 30000);
    readline.createInterface({ input: bridge.stdout }).on('line', (line) => {
      const object = JSON.parse(line);
      objects.push(object);
      log.push(`received ${JSON.stringify(redact(object))}`);
    });
    bridge.on('exit', (code) => {
      clearTimeout(timer);
      if (code !== 0) fail(`${backend}: the bridge exited with ${code}`);
      resolve({ objects, log: log.join('\n') });
    });
    for (const o of [
      { '@type': 'login', '@extra': 'login' },
      { '@type': 'syncUInfo', uid: 1001, '@extra': 'sync' },
      { '@type': 'logout', '@extra': 'logout' },
    ]) bridge.stdin.write(JSON.stringify(o) + '\n');
    bridge.stdin.end();
  });
}

async function main() {
  for (const backend of ['emulator', 'transport']) {
    const { objects, log } = await run(backend);
    const marked = objects.filter((o) => o.secret === true);
    const expected = backend === 'transport' ? 2 : 0;
    if (marked.length !== expected) fail(`${backend}: ${marked.length} marked objects, not ${expected}`);
    for (const o of objects) {
      const profile = o['@type'] === 'request' && o.uri === 1795;
      if ((o.secret === true) !== profile) fail(`${backend}: marked wrongly: ${JSON.stringify(o)}`);
      if (profile && !holdsCredential(o.body)) fail(`${backend}: the profile request's body lacks the credential`);
      const shown = redact(o);
      if (profile && (shown.body !== '<hidden>' || o.body === '<hidden>')) fail('redact() did not hide the body alone');
    }
    if (!log.includes('"@extra":"logout"')) fail(`${backend}: the log lacks the logout's reply`);
    if (holdsCredential(log)) fail(`${backend}: the log holds the credential`);
  }
  // The example itself, logging every object it receives.
  const example = spawnSync('/usr/bin/node',
    [sessionJs, '--log', '--bridge', bridgePath, JSON.stringify({ module: modulePath })],
    { encoding: 'utf8', timeout: 60000 });
  if (example.status !== 0) fail(`session.js --log exited with ${example.status}: ${example.stderr}`);
  if (!example.stderr.includes('received {"@extra":"login"')) fail('session.js --log logged no object');
  if (example.stderr.includes('demo-credential')) fail('session.js --log holds the credential');
  console.log('no log holds the credential');
}

main();
