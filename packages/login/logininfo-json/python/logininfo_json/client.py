"""A small typed wrapper of the C interface of liblogininfo-json."""

from __future__ import annotations

import ctypes
import json
import logging
import os
import time
from typing import Any, Callable, Dict, List, Optional

JsonObject = Dict[str, Any]

# Every object sent and received, at DEBUG, redacted.
logger = logging.getLogger("logininfo_json")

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


class ClientError(RuntimeError):
    """The client could not be made, or an object came back as an error."""


def _load(path: str) -> ctypes.CDLL:
    lib = ctypes.CDLL(path)
    lib.logininfo_json_create.argtypes = [ctypes.c_char_p]
    lib.logininfo_json_create.restype = ctypes.c_void_p
    lib.logininfo_json_destroy.argtypes = [ctypes.c_void_p]
    lib.logininfo_json_destroy.restype = None
    lib.logininfo_json_send.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.logininfo_json_send.restype = None
    lib.logininfo_json_receive.argtypes = [ctypes.c_void_p, ctypes.c_double]
    lib.logininfo_json_receive.restype = ctypes.c_char_p
    lib.logininfo_json_execute.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.logininfo_json_execute.restype = ctypes.c_char_p
    return lib


def _library_path(library: Optional[str]) -> str:
    path = library or os.environ.get("LOGININFO_JSON_LIBRARY")
    if not path:
        raise ClientError("give the path of liblogininfo-json.so (or set LOGININFO_JSON_LIBRARY)")
    return path


class Client:
    """One session of the module: send, receive, execute.

    `config` is the client's configuration (json_client.h), passed as it
    is. Its "log" says where the process's log lines go: by default
    nowhere, with the level off; {"level": "info"} prints them to standard
    error, {"level": "info", "to": "objects"} gives them as "log" objects
    among the others."""

    def __init__(self, config: Optional[JsonObject] = None, library: Optional[str] = None) -> None:
        self._lib = _load(_library_path(library))
        logger.debug("create %s", json.dumps(redact(config or {})))
        handle = self._lib.logininfo_json_create(json.dumps(config or {}).encode())
        if not handle:
            raise ClientError(self.execute_static({"@type": "lastError"}, self._lib)["message"])
        self._handle: Optional[int] = handle
        self._pending: List[JsonObject] = []

    # ---- the C functions ----
    def send(self, request: JsonObject) -> None:
        """Hands a request to the client; any thread."""
        logger.debug("send %s", json.dumps(redact(request)))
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
        logger.debug("received %s", json.dumps(redact(o)))
        return o

    def execute(self, request: JsonObject) -> JsonObject:
        """A synchronous request; its answer."""
        logger.debug("execute %s", json.dumps(redact(request)))
        return self._received(self._lib.logininfo_json_execute(self._handle, json.dumps(request).encode()))

    @staticmethod
    def execute_static(request: JsonObject, lib: Any) -> JsonObject:
        return json.loads(lib.logininfo_json_execute(None, json.dumps(request).encode()))

    def close(self) -> None:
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
        self._extra = getattr(self, "_extra", 0) + 1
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
