"""A small typed wrapper of the C interface of liblogininfo-json."""

from __future__ import annotations

import ctypes
import json
import logging
import time
from typing import Any, Callable, Dict, List, Optional

from ._library import ClientError, LibraryNotFound, PathLike, load

JsonObject = Dict[str, Any]

# Every object sent and received, at DEBUG, redacted. The line (the object
# redacted and dumped again) is made only while DEBUG is enabled for it.
logger = logging.getLogger("logininfo_json")


def _debug(what: str, o: Any) -> None:
    if logger.isEnabledFor(logging.DEBUG):
        logger.debug("%s %s", what, json.dumps(redact(o)))

HIDDEN = "<hidden>"


def redact(o: Any) -> Any:
    """The object as a log may show it: a "request" marked "secret": true
    (transport back end: its body holds the credential, which the
    transport must send as it is) with its "body" hidden, a request that
    gives the credential ("setSession", or a configuration's "session")
    with its "credential" hidden. Anything else is returned as it is; the
    object given is never changed."""
    if not isinstance(o, dict):
        return o
    shown = o
    if o.get("secret") is True and "body" in o:
        shown = dict(shown, body=HIDDEN)
    if "credential" in o:
        shown = dict(shown, credential=HIDDEN)
    if isinstance(o.get("session"), dict) and "credential" in o["session"]:
        shown = dict(shown, session=dict(o["session"], credential=HIDDEN))
    return shown


class RedactingFilter(logging.Filter):
    """A logging filter for an application that logs the objects it gets
    (``log.info("got %s", o)``): every object among a record's arguments, or
    logged as the message itself, is replaced by ``redact(o)``. Attach it to
    the handler that writes the log."""

    def filter(self, record: logging.LogRecord) -> bool:
        if isinstance(record.msg, dict):
            record.msg = redact(record.msg)
        if isinstance(record.args, dict):
            record.args = redact(record.args)
        elif isinstance(record.args, tuple):
            record.args = tuple(redact(a) for a in record.args)
        return True


class Client:
    """One session of the module: send, receive, execute.

    ``Client(config=None, library=None)`` makes a client of liblogininfo-json
    (``logininfo_json_create``) from ``config``, a dict that the library
    reads as a JSON object. Every key may be left out; each is listed here
    with its type and default.

    Configuration
    -------------
    backend : str, default "emulator"
        "emulator": the built-in back end answers the module's requests for
        an emulated account; "transport": the application carries them to a
        server ("request" objects out, "packet" objects in).
    module : str, default liblogininfo.so beside liblogininfo-json
        The path of the module to load.
    state : dict, default the demo account (uid 1001)
        Emulator only: the account's starting state, as ``logininfo-sim
        --state`` reads it (the form of demo-account.json); taken before
        statePath when both are given.
    statePath : str, default none
        Emulator only: the path of a file holding that state, a regular
        file of at most 16777216 bytes (16 MiB).
    session : dict, default the account's own properties (see Session)
        The session's properties.
    clock : str, default "wall"
        "wall" or "simulated": a clock that moves only by "advance"
        requests.
    trace : bool, default False
        Emulator only: every request sent and packet delivered comes as a
        "wireRequest" / "wirePacket" object too.
    maxOutboxBytes : int, default 67108864 (64 MiB)
        The most text waiting for receive; past it objects are dropped and
        an "overflow" object says how many.
    maxExtraBytes : int, default 65536 (64 KiB)
        The longest "@extra" a request may carry, as JSON text; a longer one
        is refused with an "error" without @extra.
    maxAnswerBytes : int, default 16777216 (16 MiB)
        The longest answer of execute and of "getTable" / "getFieldSet".
    log : dict, default {"level": "off"}
        Where the process's log lines go: by default nowhere, with the
        level off (nothing is even formatted). {"level": "info"} prints
        them to standard error; {"level": "info", "to": "objects"} gives
        them as "log" objects among the others. "level": "off", "error",
        "warning", "info" or "debug"; "to": "none", "stderr" (default) or
        "objects".

    The byte budgets are whole numbers from 1 to 2^53. An unknown key, a
    value of the wrong type or a module that cannot be loaded raises
    ClientError with the library's reason (e.g. ``field 'backend': expected
    "emulator" or "transport"``); "state", "statePath" and "trace": true
    with the transport back end are refused.

    Session
    -------
    The properties of ``config["session"]`` (a "setSession" request changes
    them later); numbers are whole, from 0 to 4294967295. A default with a
    slash is the emulator's / the transport's.

    uid : int, default the account's uid / 0
        Property 102.
    cookie : str, default "cookie"
        Property 103.
    publicIp : int, default 16777343 (127.0.0.1 in network order) / 0
        Property 104.
    value106 : int, default 0
        Property 106.
    accountName : str, default the account's name / ""
        Property 108.
    credential : str, default the account's credential / ""
        Property 112; kept in memory only and never logged (see redact).
    clientVersion : str, default "logininfo-json"
        Property 113.

    The module keeps one instance a process: while a client lives, another
    on the same module library is refused.

    Library
    -------
    ``library`` is the path of liblogininfo-json; without it the package
    looks at the environment variable LOGININFO_JSON_LIBRARY, then at the
    libraries a platform wheel carries (logininfo_json/_lib), then in the
    library folder of the prefix it is installed under, then asks the
    system's loader, and raises LibraryNotFound (a ClientError) naming every
    place it looked at. ``library_path`` is what was loaded.

    A Client is a context manager: leaving the ``with`` block closes it.
    """

    def __init__(self, config: Optional[JsonObject] = None, library: Optional[PathLike] = None) -> None:
        """Makes the client from `config` (its keys: Configuration and
        Session above) with the liblogininfo-json that `library` names or
        the package finds (Library above)."""
        self._handle: Optional[int] = None
        self._lib, self.library_path = load(library)
        _debug("create", config or {})
        handle = self._lib.logininfo_json_create(json.dumps(config or {}).encode())
        if not handle:
            raise ClientError(self._execute_null(self._lib, {"@type": "lastError"})["message"])
        self._handle = handle
        self._pending: List[JsonObject] = []
        self._extra = 0

    # ---- the C functions ----
    def send(self, request: JsonObject) -> None:
        """Hands a request to the client and returns at once; any thread.
        Requests are handled in order, each gets exactly one reply through
        receive ("ok", "error" or the object asked for) carrying its
        "@extra"."""
        _debug("send", request)
        self._lib.logininfo_json_send(self._handle, json.dumps(request).encode())

    def send_text(self, text: bytes) -> None:
        """Hands raw text to the client, as it is (for tests of bad input)."""
        self._lib.logininfo_json_send(self._handle, text)

    def receive(self, timeout: float = 0.0) -> Optional[JsonObject]:
        """The next object, waiting at most `timeout` seconds; None when none came."""
        if self._pending:
            return self._pending.pop(0)
        text = self._lib.logininfo_json_receive(self._handle, timeout)
        return None if text is None else self._received(text)

    @staticmethod
    def _received(text: bytes) -> JsonObject:
        o = json.loads(text)
        _debug("received", o)
        return o

    def execute(self, request: JsonObject) -> JsonObject:
        """A synchronous request that needs no session ("decode",
        "getUris", "getIds", "describeTable", "listTables", "lastError",
        "getTable", "getFieldSet"); its answer, an "error" object included."""
        _debug("execute", request)
        return self._received(self._lib.logininfo_json_execute(self._handle, json.dumps(request).encode()))

    @staticmethod
    def execute_static(request: JsonObject, library: Optional[PathLike] = None) -> JsonObject:
        """A request executed without a client (a NULL handle): "decode",
        "getUris", "getIds", "describeTable", "listTables", "lastError";
        the library is found as for Client()."""
        return Client._execute_null(load(library)[0], request)

    @staticmethod
    def _execute_null(lib: ctypes.CDLL, request: JsonObject) -> JsonObject:
        return json.loads(lib.logininfo_json_execute(None, json.dumps(request).encode()))

    def close(self) -> None:
        """Destroys the client (logininfo_json_destroy); again does nothing."""
        if self._handle:
            self._lib.logininfo_json_destroy(self._handle)
            self._handle = None

    def __enter__(self) -> "Client":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    # ---- helpers ----
    def wait_for(self, match: Callable[[JsonObject], bool], deadline: float = 30.0) -> JsonObject:
        """The first object that matches; the others stay queued, in order, for
        later calls. Raises ClientError when none comes before the deadline
        (a hang, not a slow machine: the deadline is generous)."""
        end = time.monotonic() + deadline
        skipped: List[JsonObject] = []
        try:
            for i, o in enumerate(self._pending):
                if match(o):
                    del self._pending[i]
                    return o
            while True:
                left = end - time.monotonic()
                if left <= 0:
                    raise ClientError("no matching object within %.0f s; waiting: %s" % (deadline, json.dumps(self._pending + skipped)[:3000]))
                text = self._lib.logininfo_json_receive(self._handle, min(left, 1.0))
                if text is None:
                    continue
                o = self._received(text)
                if match(o):
                    return o
                skipped.append(o)
        finally:
            self._pending.extend(skipped)

    def call(self, request: JsonObject, deadline: float = 30.0) -> JsonObject:
        """Sends a request with a fresh @extra and returns its reply (ok, error,
        table, fieldSet); raises ClientError for an error."""
        self._extra += 1
        extra = "call-%d" % self._extra
        self.send(dict(request, **{"@extra": extra}))
        reply = self.wait_for(lambda o: o.get("@extra") == extra and o["@type"] in ("ok", "error", "table", "fieldSet", "clock"),
                              deadline)
        if reply["@type"] == "error":
            raise ClientError(reply["message"])
        return reply

    def drain(self) -> List[JsonObject]:
        """Everything queued now, without waiting."""
        out, self._pending = self._pending, []
        while True:
            o = self.receive(0)
            if o is None:
                return out
            out.append(o)
