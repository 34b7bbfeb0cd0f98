"""The logininfo-json command line: newline-delimited JSON over standard
input and output, a small scripted exchange."""

import json
import os
import queue
import subprocess
import threading

import pytest


@pytest.fixture
def bridge(module_path):
    path = os.environ.get("LOGININFO_JSON_BRIDGE")
    if not path:
        pytest.fail("LOGININFO_JSON_BRIDGE is not set (CTest sets it)")
    proc = subprocess.Popen([path, json.dumps({"module": module_path})], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(json.loads(l)) for l in proc.stdout], daemon=True).start()
    yield proc, lines
    if proc.poll() is None:
        proc.kill()
    proc.wait()


def wait(lines, match):
    while True:
        o = lines.get(timeout=30)  # a hang only; objects come at once
        if match(o):
            return o


def test_a_scripted_exchange_over_standard_input_and_output(bridge):
    proc, lines = bridge
    send = lambda o: (proc.stdin.write(json.dumps(o) + "\n"), proc.stdin.flush())
    send({"@type": "describeTable", "table": "QList", "@execute": True, "@extra": "x"})
    described = wait(lines, lambda o: o.get("@extra") == "x")
    assert described["@type"] == "tableDescription" and described["indexColumn"] == "dwSid"
    send({"@type": "login", "@extra": "in"})
    assert wait(lines, lambda o: o.get("@extra") == "in" and o["@type"] in ("ok", "error"))["@type"] == "ok"
    quick = wait(lines, lambda o: o["@type"] == "tableChange" and o["name"] == "QList")
    assert quick["@extra"] == "in" and quick["added"] == 1
    send({"@type": "getTable", "table": "QList", "@extra": "q"})
    assert [r["dwSid"] for r in wait(lines, lambda o: o.get("@extra") == "q")["rows"]] == [50001]
    send({"@type": "addQList", "sid": 50003, "tid": "two", "@extra": "bad"})
    assert wait(lines, lambda o: o.get("@extra") == "bad")["message"].startswith("field 'tid': ")
    send({"@type": "logout", "@extra": "out"})
    wait(lines, lambda o: o.get("@extra") == "out" and o["@type"] == "ok")
    proc.stdin.close()
    assert proc.wait(timeout=30) == 0


def test_version_and_help_answer_without_starting_a_client():
    path = os.environ.get("LOGININFO_JSON_BRIDGE")
    if not path:
        pytest.fail("LOGININFO_JSON_BRIDGE is not set (CTest sets it)")
    version = subprocess.run([path, "--version"], capture_output=True, text=True, timeout=30)
    assert version.returncode == 0 and version.stdout.startswith("logininfo-json ")
    assert version.stdout.split()[1].count(".") == 2
    usage = subprocess.run([path, "--help"], capture_output=True, text=True, timeout=30)
    assert usage.returncode == 0 and "config" in usage.stdout
