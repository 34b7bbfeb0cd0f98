"""logininfo_json: the logininfo module from Python, through liblogininfo-json.

ctypes only. A Client sends request objects (dicts), receives the objects the
client gives back, and executes the synchronous requests::

    from logininfo_json import Client

    with Client(library="build/release/.../liblogininfo-json.so") as client:
        client.send({"@type": "login", "@extra": "login"})
        ok = client.wait_for(lambda o: o.get("@extra") == "login" and o["@type"] == "ok")
"""

from .client import Client, ClientError, JsonObject

__all__ = ["Client", "ClientError", "JsonObject"]
