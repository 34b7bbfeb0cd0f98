"""The module's log lines through the package: nothing on standard error
by default (the client sets the level off), the lines there with a "log"
setting to stderr, as "log" objects with "objects", and a bad setting
refused with its exact error."""

import pytest

from logininfo_json import ClientError

PACKET = {"@type": "packet", "uri": 12345, "body": "", "@extra": "p"}
LINES = ("[ProtocolLInfo] [login] uri,  12345\n"
         "[ProtocolLInfo] [login] LInfoReqHandler::~LInfoReqHandler\n")


def deliver(client):
    """A packet to the module (which logs its URI as it takes it), and its reply."""
    client.send(PACKET)
    o = client.wait_for(lambda o: o.get("@extra") == "p")
    assert o["@type"] == "ok", o


@pytest.mark.parametrize("config, err", [
    ({}, ""),
    ({"log": {"level": "debug", "to": "none"}}, ""),
    ({"log": {"level": "off"}}, ""),
    ({"log": {"level": "error"}}, LINES),
    ({"log": {"level": "info", "to": "stderr"}}, LINES),
])
def test_standard_error_holds_the_modules_lines_only_when_asked(make_client, capfd, config, err):
    capfd.readouterr()
    client = make_client(backend="transport", **config)
    deliver(client)
    client.send({"@type": "login"})
    client.send({"@type": "getClock", "@extra": "end"})
    client.wait_for(lambda o: o.get("@extra") == "end")
    client.close()
    got = capfd.readouterr().err
    if err:
        assert got.startswith(LINES.splitlines(True)[0]), got
        assert "[ProtocolLInfo] [login] LInfoUserMgr::syncUInfo, uid= 0\n" in got, got
    else:
        assert got == ""


def test_objects_bring_each_line_in_its_place(make_client, capfd):
    capfd.readouterr()
    client = make_client(backend="transport", log={"level": "info", "to": "objects"})
    client.send(PACKET)
    first = client.wait_for(lambda o: True)
    assert first == {"@type": "log", "level": 1, "module": "ProtocolLInfo", "text": "[login] uri,  12345"}
    assert client.wait_for(lambda o: True) == {"@type": "ok", "@extra": "p"}
    client.close()
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize("log, message", [
    ("info", "field 'log': expected an object, {\"level\": \"off\" ... \"debug\", \"to\": \"none\", "
             "\"stderr\" or \"objects\"}"),
    ({"level": "verbose"}, "field 'log.level': expected \"off\", \"error\", \"warning\", \"info\" or \"debug\""),
    ({"level": "info", "to": "syslog"}, "field 'log.to': expected \"none\", \"stderr\" or \"objects\""),
])
def test_a_bad_setting_is_refused_with_its_error(make_client, log, message):
    with pytest.raises(ClientError) as refused:
        make_client(log=log)
    assert str(refused.value) == message
