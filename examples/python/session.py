from logininfo_json import Client

# The built-in emulator serves the demo account (uid 1001). The package finds
# liblogininfo-json in the wheel it came in (logininfo_json/_lib), under the
# prefix it is installed in (cmake --install puts it in
# <prefix>/lib/python3/dist-packages), in the loader's path, or as
# LOGININFO_JSON_LIBRARY names it.
with Client({"backend": "emulator"}) as client:
    client.send({"@type": "login", "@extra": "login"})
    profile = client.wait_for(lambda o: o["@type"] == "event" and o["name"] == "uinfo")
    print("logged in as", profile["fields"]["uid"], "with @extra", profile["@extra"])

    client.send({"@type": "addFavor", "sid": 50002, "value": 1, "@extra": "add"})
    client.wait_for(lambda o: o["@type"] == "tableChange" and o["name"] == "SList" and o.get("@extra") == "add")
    for row in client.call({"@type": "getTable", "table": "SList"})["rows"]:
        print(row["dwSid"], row["strName"], row["strRemark"])

    print(client.execute({"@type": "describeTable", "table": "QList"})["columns"])
    client.call({"@type": "logout"})
