"""The logininfo-json command line: newline-delimited JSON over standard
input and output, a small scripted exchange."""

import base64
import json
import os
import queue
import subprocess
import threading
import time

import pytest


@pytest.fixture
def bridge(module_path):
    path = os.environ.get("LOGININFO_JSON_BRIDGE")
    if not path:
        pytest.fail("LOGININFO_JSON_BRIDGE is not set (CTest sets it)")
    proc = subprocess.Popen([path, json.dumps({"module": module_path})], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(json.loads(l)) for l in proc.stdout], daemon=True).start()
        yield proc, lines
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()


def wait(lines, match):
    """The first object that matches; fails naming the match after 30 s (a
    hang only: objects come at once)."""
    end = time.monotonic() + 30
    while True:
        try:
            o = lines.get(timeout=max(0.0, end - time.monotonic()))
        except queue.Empty:
            pytest.fail("the bridge gave no object matching %s within 30 s" % match.__code__.co_consts)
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


CREDENTIAL = "Zq7-a-credential-no-trace-may-hold"


def credential_forms():
    """The credential as text and base64-encoded at each of the three alignments."""
    out = [CREDENTIAL]
    for lead in range(3):
        shifted = b"x" * lead + CREDENTIAL.encode()
        out.append(base64.b64encode(shifted[: len(shifted) // 3 * 3]).decode()[4 if lead else 0:][:20])
    return out


@pytest.mark.parametrize("backend", ["emulator", "transport"])
def test_standard_output_carries_the_marked_request_whole_and_the_trace_hides_it(module_path, tmp_path, backend):
    path = os.environ.get("LOGININFO_JSON_BRIDGE")
    if not path:
        pytest.fail("LOGININFO_JSON_BRIDGE is not set (CTest sets it)")
    trace = tmp_path / "trace.jsonl"
    lines = [{"@type": "setSession", "uid": 1001, "credential": CREDENTIAL, "@extra": "set"},
             {"@type": "login", "@extra": "login"}, {"@type": "syncUInfo", "uid": 1001, "@extra": "sync"},
             {"@type": "logout", "@extra": "logout"}]
    try:
        # --log: the module's lines on standard error (none by default).
        out = subprocess.run([path, "--trace", str(trace), "--log", "info",
                              json.dumps({"backend": backend, "module": module_path})],
                             input="".join(json.dumps(o) + "\n" for o in lines), capture_output=True, text=True,
                             timeout=60)
    except subprocess.TimeoutExpired:
        pytest.fail("the bridge did not answer every line and exit within 60 s")
    assert out.returncode == 0, out.stderr[-2000:]
    written = out.stdout.splitlines()
    traced = trace.read_text().splitlines()
    assert len(traced) == len(written) and len(written) >= len(lines)
    marked = 0
    for given, shown in zip(written, traced):
        o = json.loads(given)
        if o.get("secret") is True:
            marked += 1
            # The transport needs the credential: standard output has it.
            assert base64.b64decode(o["body"])[12:12 + len(CREDENTIAL)] == CREDENTIAL.encode()
            assert json.loads(shown) == dict(o, body="<hidden>")
        else:
            assert shown == given
    assert marked == (2 if backend == "transport" else 0)
    # Neither the trace nor what the bridge (and the module in it) logs on
    # standard error holds it.
    text = trace.read_text()
    assert "LInfoUserMgr::syncUInfo" in out.stderr
    for form in credential_forms():
        assert form not in text and form not in out.stderr


@pytest.mark.parametrize("option,value,message", [
    ("--max-depth", "1", None),
    ("--max-depth", "64", None),
    ("--max-depth", "0", "--max-depth: Value 0 not in range 1 to 64"),
    ("--max-depth", "65", "--max-depth: Value 65 not in range 1 to 64"),
    ("--max-line-bytes", "1", None),
    ("--max-line-bytes", "67108864", None),
    ("--max-line-bytes", "0", "--max-line-bytes: Value 0 not in range 1 to 67108864"),
    ("--max-line-bytes", "67108865", "--max-line-bytes: Value 67108865 not in range 1 to 67108864"),
])
def test_the_limits_take_only_what_the_client_takes(module_path, option, value, message):
    path = os.environ.get("LOGININFO_JSON_BRIDGE")
    if not path:
        pytest.fail("LOGININFO_JSON_BRIDGE is not set (CTest sets it)")
    out = subprocess.run([path, option, value, json.dumps({"module": module_path})], capture_output=True, text=True,
                         timeout=30, input='{"@type":"getClock","@extra":1}\n')
    if message is None:
        assert out.returncode == 0, out.stderr[-2000:]
        # A line of 31 bytes nesting 1 deep: taken, or refused by the length.
        answer = json.loads(out.stdout)
        if option == "--max-line-bytes" and value == "1":
            assert answer == {"@type": "error", "message": "the line is longer than 1 bytes"}
        else:
            assert answer["@type"] == "clock" and answer["@extra"] == 1
    else:
        assert out.returncode != 0 and message in out.stderr, out.stderr
