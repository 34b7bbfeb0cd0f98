"""logininfo_json: the logininfo module from Python, through liblogininfo-json.

ctypes only. A Client sends request objects (dicts), receives the objects the
client gives back, and executes the synchronous requests::

    from logininfo_json import Client

    with Client(library="build/release/.../liblogininfo-json.so") as client:
        client.send({"@type": "login", "@extra": "login"})
        ok = client.wait_for(lambda o: o.get("@extra") == "login" and o["@type"] == "ok")

The package logs every object sent and received on the "logininfo_json"
logger at DEBUG, redacted (see redact); an application that logs objects
itself attaches RedactingFilter to its handler.
"""

from .client import Client, ClientError, JsonObject, RedactingFilter, redact

__all__ = ["Client", "ClientError", "JsonObject", "RedactingFilter", "redact"]
