"""A whole session through liblogininfo-json: against the built-in emulator,
and the same login against a transport written here that answers with
captured bodies."""

import base64
import json
import os

import pytest

from logininfo_json import ClientError

CREDENTIAL = "demo-credential"


def event(client, extra, event_id):
    return client.wait_for(lambda o: o["@type"] == "event" and o["id"] == event_id and o.get("@extra") == extra)


def change(client, extra, name, **counts):
    def match(o):
        return (o["@type"] == "tableChange" and o["name"] == name and o.get("@extra") == extra
                and all(o.get(k) == v for k, v in counts.items()))
    return client.wait_for(match)


def reply(client, extra, kind="ok"):
    o = client.wait_for(lambda o: o.get("@extra") == extra and o["@type"] in ("ok", "error", "table", "fieldSet"))
    assert o["@type"] == kind, o
    return o


def rows_by_sid(table):
    return {r["dwSid"]: r for r in table["rows"]}


def test_a_whole_session_against_the_emulator(make_client):
    client = make_client(backend="emulator")
    seen = []
    original = client.wait_for

    def recording(match, deadline=30.0):
        o = original(match, deadline)
        seen.append(o)
        return o
    client.wait_for = recording

    # Login: the profile, the lists and the guilds arrive, each with the
    # login's @extra.
    client.send({"@type": "login", "@extra": "login"})
    reply(client, "login")
    profile = event(client, "login", 91000)
    assert profile["name"] == "uinfo"
    assert profile["fields"]["uid"] == 1001 and profile["fields"]["result"] == 0
    guilds = event(client, "login", 91006)
    assert [e["infoName"] for e in guilds["fields"]["entries"]] == ["Dev Corner", "Music Hall", "Study Room"]
    change(client, "login", "SList", change="rows", added=4, changed=0, removed=0)
    change(client, "login", "Guild", change="rows", added=3)
    change(client, "login", "QList", change="rows", added=1)
    change(client, "login", "UInfo", change="columns", changed=15)

    # A table query: the favourites, by the Tables.h name.
    client.send({"@type": "getTable", "table": "SList", "@extra": "q1"})
    favourites = reply(client, "q1", "table")
    assert favourites["table"] == "tblLoginSList" and favourites["indexColumn"] == "dwSid"
    assert sorted(rows_by_sid(favourites)) == [50001, 50003, 50004, 50006]
    assert rows_by_sid(favourites)[50001]["strName"] == "Lobby"

    # A favourite added, then removed.
    client.send({"@type": "addFavor", "sid": 50002, "value": 1, "@extra": "add"})
    reply(client, "add")
    change(client, "add", "SList", added=1, removed=0)
    client.send({"@type": "getTable", "table": "tblLoginSList", "@extra": "q2"})
    added = rows_by_sid(reply(client, "q2", "table"))
    assert added[50002]["strName"] == "Music Hall" and added[50002]["dwCollectedType"] == 1

    client.send({"@type": "removeFavor", "sid": 50002, "@extra": "remove"})
    reply(client, "remove")
    change(client, "remove", "SList", removed=1)
    client.send({"@type": "getTable", "table": "SList", "@extra": "q3"})
    assert 50002 not in rows_by_sid(reply(client, "q3", "table"))

    # The server asks for a resync: both lists come again.
    client.send({"@type": "push", "name": "resync", "@extra": "resync"})
    reply(client, "resync")
    change(client, "resync", "SList", change="rows")
    change(client, "resync", "Guild", change="rows")

    # The profile's field set; the credential's column is null.
    client.send({"@type": "getFieldSet", "fieldSet": "UInfo", "@extra": "q4"})
    uinfo = reply(client, "q4", "fieldSet")["columns"]
    assert uinfo["dwUid"] == 1001 and uinfo["strUdb"] == "demo" and uinfo["strNick"] == "Demo User"
    assert uinfo["strPasswd"] is None

    # Logout drops the database.
    client.send({"@type": "logout", "@extra": "logout"})
    reply(client, "logout")
    change(client, "logout", "SList", change="removed")
    client.send({"@type": "getTable", "table": "SList", "@extra": "q5"})
    assert "no account database" in reply(client, "q5", "error")["message"]

    # Nothing that came out holds the credential.
    rest = client.drain()
    assert CREDENTIAL not in json.dumps(seen + rest)


def test_a_refused_request_names_its_field_and_the_client_goes_on(make_client):
    client = make_client()
    client.send({"@type": "addFavor", "sid": "fifty", "@extra": 1})
    client.send({"@type": "addFavor", "sidd": 5, "@extra": 2})
    client.send({"@type": "noSuchKind", "@extra": 3})
    client.send_text(b'{"@type": "login", "@extra": 4')
    client.send({"@type": "login", "@extra": 5})
    assert reply(client, 1, "error")["message"] == "field 'sid': expected a number"
    assert reply(client, 2, "error")["message"].startswith("field 'sidd': ")
    assert reply(client, 3, "error")["message"] == "field '@type': no kind 'noSuchKind'"
    # Cut short after its @extra: the error still carries it.
    malformed = reply(client, 4, "error")
    assert malformed["message"] == "malformed JSON at byte 31 (the text ends too soon)"
    reply(client, 5)
    event(client, 5, 91000)
    # The account database outlives the module: a later test logs in afresh.
    client.send({"@type": "logout", "@extra": 6})
    reply(client, 6)


def test_execute_decodes_lists_and_describes_without_a_session(library):
    from logininfo_json import Client
    lib = library
    quick = base64.b64encode(bytes.fromhex("010000002103000051c300000100000005004c6f626279")).decode()
    decoded = Client.execute_static({"@type": "decode", "uri": 2310, "body": quick, "@extra": "d"}, lib)
    assert decoded == {"@type": "message", "@extra": "d", "uri": 2310, "direction": "response", "name": decoded["name"],
                       "fields": {"list": [{"asid": 801, "sid": 50001, "tid": 1, "name": "Lobby"}]}}
    ids = Client.execute_static({"@type": "getIds"}, lib)
    assert {"id": 91008, "name": "addFavor"} in ids["requests"]
    assert {"id": 91000, "name": "uinfo"} in ids["events"]
    described = Client.execute_static({"@type": "describeTable", "table": "QList"}, lib)
    assert described["table"] == "tblLoginQList" and described["kind"] == "table"
    assert described["title"] == "Quick list"
    assert {"name": "dwTid", "type": "dword", "title": "Sub-channel",
            "values": [{"code": 0, "name": "Whole channel"}]} in described["columns"]


def test_the_same_login_against_a_transport_written_in_python(make_client):
    with open(os.path.join(os.path.dirname(__file__), "captured-login.json")) as f:
        answers = json.load(f)["answers"]
    client = make_client(backend="transport", session={"uid": 1001, "accountName": "demo", "credential": CREDENTIAL})
    client.send({"@type": "login", "@extra": "login"})
    reply(client, "login")
    # The module's first requests come out as objects; each is answered as
    # the server would, the packet carrying the @extra of its cause.
    sent = []
    for _ in range(5):
        request = client.wait_for(lambda o: o["@type"] == "request")
        assert request.get("@extra") == "login"
        sent.append((request["uri"], request["service"]))
        for packet in answers.get(str(request["uri"]), []):
            client.send({"@type": "packet", "uri": packet["uri"], "code": packet["code"], "body": packet["body"],
                         "@extra": "answer-%d" % request["uri"]})
    assert sent == [(1795, "UInfo"), (4614, "SList"), (2311, "SList"), (2054, "SList"), (20743, "SList")]
    assert event(client, "answer-1795", 91000)["fields"]["uid"] == 1001
    change(client, "answer-4614", "SList", added=4)
    change(client, "answer-2311", "Guild", added=3)
    change(client, "answer-2054", "QList", added=1)
    assert len(event(client, "answer-20743", 91006)["fields"]["entries"]) == 3
    client.send({"@type": "getTable", "table": "QList", "@extra": "q"})
    assert [r["strName"] for r in reply(client, "q", "table")["rows"]] == ["Lobby"]
    # A packet that does not decode is refused with its @extra; the client goes on.
    client.send({"@type": "packet", "uri": 2310, "body": base64.b64encode(b"\x05").decode(), "@extra": "bad"})
    assert "UnpackError" in reply(client, "bad", "error")["message"]
    client.send({"@type": "logout", "@extra": "logout"})
    reply(client, "logout")
    change(client, "logout", "QList", change="removed")


def test_a_configuration_that_cannot_be_used_says_why(library, module_path):
    from logininfo_json import Client
    with pytest.raises(ClientError, match="field 'backend'"):
        Client({"backend": "carrier-pigeon"}, library=library)
    with pytest.raises(ClientError, match="cannot load the module"):
        Client({"module": "/nonexistent/liblogininfo.so"}, library=library)


def test_the_readme_example_runs_as_written(library, module_path):
    import re
    import subprocess
    import sys
    readme = open(os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "..", "README.md")).read()
    code = re.search(r"<!-- example: session.py -->\n```python\n(.*?)```", readme, re.S).group(1)
    # The library (LOGININFO_JSON_LIBRARY) and module of this build; the
    # installed package is run as written by json.python_dist.
    code = code.replace('{"backend": "emulator"}', '{"backend": "emulator", "module": %r}' % module_path)
    out = subprocess.run([sys.executable, "-c", code], env=dict(os.environ, PYTHONPATH=os.environ["LOGININFO_JSON_PACKAGE"]),
                         capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines()[:3] == ["logged in as 1001 with @extra login", "50001 Lobby ", "50002 Music Hall "]


def test_the_emulators_controls_on_the_simulated_clock(make_client):
    # The profile request of the login is dropped; two minutes later on the
    # simulated clock it is sent again and answered, all traced.
    client = make_client(backend="emulator", clock="simulated", trace=True)
    assert client.call({"@type": "fault", "action": "drop", "uri": 1795})["@type"] == "ok"
    client.call({"@type": "login"})
    lost = client.wait_for(lambda o: o["@type"] == "wireRequest" and o["uri"] == 1795)
    assert lost["dropped"] is True and lost["fields"]["uid"] == 1001
    clock = client.call({"@type": "advance", "ms": 120000})
    assert clock == {"@type": "clock", "simulated": True, "now": 120000, "@extra": clock["@extra"]}
    again = client.wait_for(lambda o: o["@type"] == "wireRequest" and o["uri"] == 1795)
    assert again["dropped"] is False and again["time"] == 120000 and again["@extra"] == clock["@extra"]
    answer = client.wait_for(lambda o: o["@type"] == "wirePacket" and o["answers"] == again["number"])
    assert answer["uri"] == 2051 and answer["code"] == 200
    assert client.call({"@type": "getFieldSet", "fieldSet": "UInfo"})["columns"]["strNick"] == "Demo User"
    with pytest.raises(ClientError, match="field 'ms': missing"):
        client.call({"@type": "fault", "action": "delay", "uri": 4614})
