// What a log may show of an object the client gives: a request marked
// "secret": true (transport back end: its body holds the credential, which
// the transport sends to the server as it is) with its body hidden, any
// other object as it is. The object given is never changed.
'use strict';

const HIDDEN = '<hidden>';

function redact(object) {
  if (object === null || typeof object !== 'object' || Array.isArray(object)) return object;
  if (object.secret === true && 'body' in object) return { ...object, body: HIDDEN };
  return object;
}

module.exports = { redact, HIDDEN };
