"""An application that logs every object it gets, through Python logging
with the package's filter, and the package's own DEBUG log: neither ever
holds the credential, with either back end, though the transport's
profile request carries it, marshalled, to the server."""

import base64
import io
import logging
import struct

import pytest

from logininfo_json import RedactingFilter, redact

CREDENTIAL = "Zq7-a-credential-no-log-may-hold"


def forms(secret):
    """The credential as text and base64-encoded at each of the three
    alignments (past the first group of four letters, they depend on the
    credential only)."""
    out = [secret]
    for lead in range(3):
        shifted = b"x" * lead + secret.encode()
        encoded = base64.b64encode(shifted[: len(shifted) // 3 * 3]).decode()
        out.append(encoded[4 if lead else 0:][:20])
    return out


@pytest.fixture
def log():
    stream = io.StringIO()
    handler = logging.StreamHandler(stream)
    handler.addFilter(RedactingFilter())
    root = logging.getLogger()
    saved = root.level
    root.addHandler(handler)
    root.setLevel(logging.DEBUG)
    try:
        yield stream
    finally:
        root.removeHandler(handler)
        root.setLevel(saved)


@pytest.mark.parametrize("backend", ["emulator", "transport"])
def test_a_log_of_every_object_never_holds_the_credential(make_client, log, backend):
    app = logging.getLogger("application")
    client = make_client(backend=backend, session={"uid": 1001, "credential": CREDENTIAL})
    client.send({"@type": "setSession", "credential": CREDENTIAL, "@extra": "set"})
    client.send({"@type": "login", "@extra": "login"})
    client.send({"@type": "syncUInfo", "uid": 1001, "@extra": "sync"})
    client.send({"@type": "getClock", "@extra": "end"})
    marked = []
    while True:
        o = client.wait_for(lambda o: True)
        # The application logs each object whole, each way logging allows.
        app.info("got %s", o)
        app.info("got %s from %s", o, backend)
        app.info(o)
        if o["@type"] == "request":
            assert o.get("secret", False) is (o["uri"] == 1795), o
            if o.get("secret"):
                marked.append(o)
        if o.get("@extra") == "end" and o["@type"] == "clock":
            break
    # The account's database goes with the session, for the tests after.
    client.call({"@type": "logout"})
    text = log.getvalue()
    assert "got {" in text and "received {" in text and "send {" in text
    for form in forms(CREDENTIAL):
        assert form not in text
    if backend == "emulator":
        assert marked == []
        return
    # The login's profile request and the one asked for.
    assert len(marked) == 2
    for o in marked:
        assert redact(o) == dict(o, body="<hidden>")
        # The body is the profile request as the module marshals it: ver and
        # uid (32 bits each), the credential as a text with a 32-bit length,
        # then an empty text.
        body = base64.b64decode(o["body"])
        n = len(CREDENTIAL)
        assert struct.unpack("<III", body[:12]) == (0, 1001, n)
        assert body[12:12 + n] == CREDENTIAL.encode()
        assert body[12 + n:] == b"\0\0\0\0"


def test_redact_leaves_every_other_object_as_it_is():
    plain = {"@type": "request", "uri": 4614, "service": "SList", "body": "AAAA"}
    assert redact(plain) is plain
    assert redact({"@type": "request", "secret": False, "body": "AAAA"})["body"] == "AAAA"
    assert redact([1, 2]) == [1, 2]
    given = {"@type": "setSession", "credential": CREDENTIAL}
    assert redact(given) == {"@type": "setSession", "credential": "<hidden>"}
    assert given["credential"] == CREDENTIAL
    assert redact({"backend": "emulator", "session": {"uid": 1, "credential": "x"}})["session"] == {
        "uid": 1, "credential": "<hidden>"}


@pytest.mark.parametrize("level, redacted", [
    (logging.INFO, []),
    # The configuration (no @type), the request sent, the reply received,
    # the request executed and its answer.
    (logging.DEBUG, [None, "getClock", "clock", "lastError", "lastError"]),
])
def test_an_object_is_redacted_and_dumped_for_the_debug_log_only_while_debug_is_on(make_client, monkeypatch, level,
                                                                                    redacted):
    import logininfo_json.client as package
    seen = []
    real = package.redact

    def counting(o):
        seen.append(o)
        return real(o)

    monkeypatch.setattr(package, "redact", counting)
    logger = logging.getLogger("logininfo_json")
    saved = logger.level
    logger.setLevel(level)
    try:
        client = make_client(clock="simulated")
        client.send({"@type": "getClock", "@extra": "clock"})
        assert client.wait_for(lambda o: o.get("@extra") == "clock")["@type"] == "clock"
        assert client.execute({"@type": "lastError"})["@type"] == "lastError"
    finally:
        logger.setLevel(saved)
    assert [o.get("@type") for o in seen] == redacted
