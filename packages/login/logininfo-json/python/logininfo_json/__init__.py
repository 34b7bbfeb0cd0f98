"""logininfo_json: the logininfo module from Python, through liblogininfo-json.

ctypes only. A Client sends request objects (dicts), receives the objects the
client gives back, and executes the synchronous requests::

    from logininfo_json import Client

    with Client({"backend": "emulator"}) as client:
        client.send({"@type": "login", "@extra": "login"})
        ok = client.wait_for(lambda o: o.get("@extra") == "login" and o["@type"] == "ok")

The library is found without a path when the platform wheel carries it
(logininfo_json/_lib), when it is installed under the same prefix as this
package, in the system's loader path, or named by the environment variable
LOGININFO_JSON_LIBRARY (see Client).

The package logs every object sent and received on the "logininfo_json"
logger at DEBUG, redacted (see redact); an application that logs objects
itself attaches RedactingFilter to its handler.
"""

from ._configured import __version__
from .client import Client, ClientError, JsonObject, LibraryNotFound, RedactingFilter, redact

__all__ = ["Client", "ClientError", "JsonObject", "LibraryNotFound", "RedactingFilter", "redact", "__version__"]
