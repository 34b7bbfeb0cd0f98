"""A short session of the Python package as a Debian package installs it:
imported from the unpacked root (PYTHONPATH), it finds liblogininfo-json in
the root's library folder by itself, logs in to the emulator and prints the
favourite list.

    deb-session.py ROOT LIBDIR
"""

import os
import sys

root, libdir = sys.argv[1:3]

import logininfo_json  # noqa: E402
from logininfo_json import Client  # noqa: E402

package_dir = os.path.dirname(os.path.realpath(logininfo_json.__file__))
print("logininfo_json %s from %s" % (logininfo_json.__version__, os.path.relpath(package_dir, root)))
with Client({"backend": "emulator", "clock": "simulated"}) as client:
    print("library: %s" % os.path.relpath(os.path.realpath(client.library_path), os.path.realpath(root)))
    client.call({"@type": "setSession", "uid": 1001})
    client.send({"@type": "login", "@extra": "login"})
    try:
        client.wait_for(lambda o: o.get("@extra") == "login" and o["@type"] == "tableChange" and o.get("name") == "QList")
    except logininfo_json.ClientError as e:
        sys.exit("deb-session.py: no tableChange of QList came after the login: %s" % e)
    table = client.call({"@type": "getTable", "table": "SList"})
    print("favourites: " + ", ".join("%d %s" % (row["dwSid"], row["strName"]) for row in table["rows"]))
print("ok")
