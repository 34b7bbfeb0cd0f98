"""`logininfo-sim serve` in a real browser: headless Chromium driven through
WebDriver plays a session on the page, and after each step the page is
checked against the account database, read through the server's own
execute endpoint (the JSON client's table reads), never through the page.
The server's refusals are checked with plain HTTP.

Every wait is on a condition, with a deadline that only a hang reaches.
Screenshots of the main views go to $LINFO_SCREENSHOTS when it is set."""

import http.client
import json
import os
import re
import select
import socket
import subprocess
import tempfile
import time

import pytest
from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

SIM = os.environ["LINFO_SIM"]
MODULE = os.environ["LINFO_MODULE"]
SHOTS = os.environ.get("LINFO_SCREENSHOTS")
DEADLINE = 90  # seconds; only a hang reaches it
CREDENTIAL = "demo-credential"  # the demo account's, which must reach neither page nor log


class Server:
    """A running `logininfo-sim serve --clock simulated`, its URL read from
    its first line of output."""

    def __init__(self, workdir):
        self.log_path = os.path.join(workdir, "serve-stderr.log")
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen([SIM, "serve", "--clock", "simulated", "--module", MODULE],
                                     stdout=subprocess.PIPE, stderr=self.log)
        # Whatever fails from here on, the server is stopped before the
        # failure goes up: the fixture's teardown never runs when its setup
        # fails.
        try:
            self.url = read_line(self.proc.stdout, DEADLINE, "the address logininfo-sim serve prints")
            m = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64})", self.url)
            assert m, "not the address of the page: %r" % self.url
            self.port = int(m.group(1))
            self.token = m.group(2)
            self.origin = "http://127.0.0.1:%d" % self.port
        except BaseException:
            self.stop()
            raise

    def request(self, method, target, headers=None, body=None, host=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=DEADLINE)
        conn.putrequest(method, target, skip_host=True, skip_accept_encoding=True)
        conn.putheader("Host", host if host is not None else "127.0.0.1:%d" % self.port)
        for k, v in (headers or {}).items():
            conn.putheader(k, v)
        data = body.encode() if body is not None else None
        if data is not None:
            conn.putheader("Content-Length", str(len(data)))
        conn.endheaders(data)
        response = conn.getresponse()
        text = response.read().decode("utf-8", "replace")
        conn.close()
        return response.status, text

    def execute(self, obj):
        """One object through the JSON client's execute: the database as it is."""
        status, text = self.request("POST", "/execute?token=" + self.token,
                                    {"Origin": self.origin, "Content-Type": "application/json"}, json.dumps(obj))
        assert status == 200, text
        return json.loads(text)

    def stop(self):
        """SIGTERM, then SIGKILL past the deadline; idempotent."""
        try:
            if self.proc.poll() is None:
                self.proc.terminate()
                try:
                    self.proc.wait(DEADLINE)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
                    self.proc.wait()
                    raise AssertionError("logininfo-sim serve did not end within %d s of SIGTERM" % DEADLINE)
        finally:
            self.proc.stdout.close()
            self.log.close()


def read_line(stream, deadline, what):
    """One line from a child's pipe, or an AssertionError naming `what` once
    `deadline` seconds have passed (or the pipe ends) without one."""
    data = b""
    end = time.monotonic() + deadline
    fd = stream.fileno()
    while b"\n" not in data:
        left = end - time.monotonic()
        ready, _, _ = select.select([fd], [], [], max(left, 0))
        if not ready:
            raise AssertionError("%s: not within %d s (got %r)" % (what, deadline, data))
        chunk = os.read(fd, 4096)
        if not chunk:
            raise AssertionError("%s: the output ended first (got %r)" % (what, data))
        data += chunk
    return data.split(b"\n", 1)[0].decode("utf-8", "replace").strip()


@pytest.fixture(scope="module")
def workdir():
    with tempfile.TemporaryDirectory(prefix="serve-browser-") as d:
        yield d


@pytest.fixture(scope="module")
def server(workdir):
    s = Server(workdir)
    try:
        yield s
    finally:
        s.stop()
    assert s.proc.returncode == 0, "serve ended with %s" % s.proc.returncode
    with open(s.log_path) as f:
        log = f.read()
    assert s.token not in log, "the token reached the log"
    assert CREDENTIAL not in log, "the credential reached the log"


@pytest.fixture(scope="module")
def browser(workdir):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for a in ("--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage", "--window-size=1280,800",
              "--user-data-dir=" + os.path.join(workdir, "profile")):
        options.add_argument(a)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(DEADLINE)
    yield driver
    driver.quit()


def wait(driver, condition, what):
    """Waits for `condition(driver)` to be true (not None or False); its value."""
    last = {}

    def probe(d):
        try:
            value = condition(d)
        except StaleElementReferenceException:
            return False
        last["value"] = value
        return value

    try:
        return WebDriverWait(driver, DEADLINE, poll_frequency=0.1).until(probe)
    except Exception as e:
        raise AssertionError("%s: not within %d s (last seen: %r)" % (what, DEADLINE, last.get("value"))) from e


def result(driver, output_id):
    return driver.find_element(By.ID, output_id).text


READ_TABLE = """
const view = document.getElementById('view-' + arguments[0]);
if (view.getAttribute('data-state') !== 'read') return null;
return [...view.querySelectorAll('tbody tr[data-key]')].map(tr =>
  Object.fromEntries([...tr.querySelectorAll('td[data-col]')].map(td => [td.dataset.col, td.textContent])));
"""

READ_FIELDS = """
const view = document.getElementById('view-' + arguments[0]);
if (view.getAttribute('data-state') !== 'read') return null;
return Object.fromEntries([...view.querySelectorAll('dd[data-col]')].map(dd => [dd.dataset.col, dd.textContent]));
"""


def shown(value):
    """A column's value as the page writes it."""
    if isinstance(value, bool):
        return "true" if value else "false"
    return str(value)


def page_matches_database(driver, server, view):
    """Waits until the page's view shows exactly what the account database
    holds now (the columns the view shows); returns the database's rows."""
    if view == "UInfo":
        def same(d):
            page = d.execute_script(READ_FIELDS, view)
            db = server.execute({"@type": "getFieldSet", "fieldSet": view})["columns"]
            return page is not None and page and all(shown(db[c]) == v for c, v in page.items()) and db
        return wait(driver, same, "the page's %s equals the database's" % view)

    def same(d):
        page = d.execute_script(READ_TABLE, view)
        answer = server.execute({"@type": "getTable", "table": view})
        if page is None or answer["@type"] != "table":
            return False
        rows = answer["rows"]
        if len(page) != len(rows):
            return False
        for p, r in zip(page, rows):
            if any(shown(r[c]) != v for c, v in p.items()):
                return False
        return rows or [{}]
    return wait(driver, same, "the page's %s equals the database's" % view)


def keys_of(rows):
    return [r["dwSid"] for r in rows if r]


def diagram_rows(driver, kind):
    return [r.get_attribute("aria-label") for r in driver.find_elements(By.CSS_SELECTOR, "#diagram .row.k-" + kind)]


def fill(driver, element_id, text):
    e = driver.find_element(By.ID, element_id)
    e.clear()
    e.send_keys(str(text))
    return e


def screenshot(driver, name, element=None):
    if not SHOTS:
        return
    os.makedirs(SHOTS, exist_ok=True)
    path = os.path.join(SHOTS, name)
    if element is None:
        driver.save_screenshot(path)
    else:
        element.screenshot(path)
    assert os.path.getsize(path) > 10000, "a blank screenshot: " + path


# ---- refusals ----


def test_requests_without_the_right_token_get_nothing(server):
    cases = [
        ("no token", "/"),
        ("empty token", "/?token="),
        ("wrong token", "/?token=" + "0" * 64),
        ("token cut short", "/?token=" + server.token[:-1]),
        ("execute without token", "/execute"),
    ]
    for label, target in cases:
        status, body = server.request("GET", target)
        assert status == 401, label
        assert "<script" not in body and "<html" not in body.lower(), label
    # A header token serves as well as the query's.
    status, body = server.request("GET", "/", {"Authorization": "Bearer " + server.token})
    assert status == 200 and "<script>" in body
    assert CREDENTIAL not in body


def test_another_host_or_origin_is_refused(server):
    good = "/?token=" + server.token
    assert server.request("GET", good)[0] == 200
    assert server.request("GET", good, host="localhost:%d" % server.port)[0] == 200
    # DNS rebinding: another name for this address.
    for host in ("evil.example:%d" % server.port, "127.0.0.1", "127.0.0.1:%d.evil.example" % server.port, ""):
        status, body = server.request("GET", good, host=host)
        assert status == 403, host
        assert "<script" not in body
    assert server.request("GET", good, {"Origin": "http://evil.example"})[0] == 403
    # State-changing requests need the page's own origin.
    body = json.dumps({"@type": "listTables"})
    execute = "/execute?token=" + server.token
    assert server.request("POST", execute, {}, body)[0] == 403
    assert server.request("POST", execute, {"Origin": "http://evil.example"}, body)[0] == 403
    assert server.request("POST", execute, {"Origin": "http://localhost:%d" % server.port}, body)[0] == 403
    assert server.request("POST", execute, {"Origin": server.origin}, body)[0] == 200


def websocket_handshake(server, target, origin):
    headers = {"Upgrade": "websocket", "Connection": "Upgrade", "Sec-WebSocket-Version": "13",
               "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ=="}
    if origin:
        headers["Origin"] = origin
    conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=DEADLINE)
    conn.putrequest("GET", target, skip_host=True, skip_accept_encoding=True)
    conn.putheader("Host", "127.0.0.1:%d" % server.port)
    for k, v in headers.items():
        conn.putheader(k, v)
    conn.endheaders()
    status = conn.getresponse().status
    conn.close()
    return status


def test_websocket_needs_the_token_and_the_own_origin(server):
    ws = "/ws?token=" + server.token
    assert websocket_handshake(server, "/ws", server.origin) == 401
    assert websocket_handshake(server, "/ws?token=" + "f" * 64, server.origin) == 401
    assert websocket_handshake(server, ws, "http://evil.example") == 403
    assert websocket_handshake(server, ws, "null") == 403
    assert websocket_handshake(server, ws, None) == 403
    assert websocket_handshake(server, ws, server.origin) == 101


def local_addresses():
    """This machine's addresses other than 127.0.0.1."""
    found = {"127.0.0.2", "::1"}
    try:
        out = subprocess.run(["ip", "-o", "addr", "show"], capture_output=True, text=True, check=True).stdout
        for m in re.finditer(r"\binet6? ([0-9a-f.:]+)/", out):
            found.add(m.group(1))
    except (OSError, subprocess.CalledProcessError):
        for info in socket.getaddrinfo(socket.gethostname(), None):
            found.add(info[4][0])
    found.discard("127.0.0.1")
    return sorted(found)


def test_the_server_listens_on_127_0_0_1_only(server):
    addresses = local_addresses()
    assert addresses
    for address in addresses:
        if address.startswith("fe80:"):
            continue  # link-local needs a scope; the loopback and global ones say enough
        family = socket.AF_INET6 if ":" in address else socket.AF_INET
        s = socket.socket(family, socket.SOCK_STREAM)
        s.settimeout(DEADLINE)
        try:
            assert s.connect_ex((address, server.port)) != 0, "the server answers on " + address
        finally:
            s.close()
    # Were the address taken, the server would run: it is stopped at the
    # deadline, and the test fails saying so.
    try:
        refused = subprocess.run([SIM, "serve", "--bind", "0.0.0.0", "--module", MODULE], capture_output=True,
                                 text=True, timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        raise AssertionError("serve --bind 0.0.0.0 was not refused: it still ran after %d s" % DEADLINE) from None
    assert refused.returncode == 2
    assert "listens on 127.0.0.1 only" in refused.stderr


# ---- a session on the page ----


def test_a_session_on_the_page(server, browser):
    d = browser
    d.get(server.url)
    wait(d, lambda d: d.find_element(By.ID, "connection").get_attribute("data-state") == "open", "the WebSocket opens")
    wait(d, lambda d: d.find_element(By.ID, "clock").get_attribute("data-simulated") == "true", "the simulated clock")

    # Every control has a name a screen reader says.
    unnamed = d.execute_script("""
      return [...document.querySelectorAll('input, select, button')].filter(e =>
        !(e.labels && e.labels.length) && !e.getAttribute('aria-label') && !e.textContent.trim()).map(e => e.outerHTML);
    """)
    assert unnamed == []

    # Before login there is no database, and the views say so.
    assert server.execute({"@type": "getTable", "table": "SList"})["@type"] == "error"
    wait(d, lambda d: d.find_element(By.ID, "view-SList").get_attribute("data-state") == "absent", "no favourites yet")

    # The profile request of the login will be lost.
    Select(d.find_element(By.ID, "fault-action")).select_by_value("drop")
    fill(d, "fault-uri", 1795)
    fill(d, "fault-amount", 1)
    d.find_element(By.CSS_SELECTOR, "#form-fault button[type=submit]").click()
    wait(d, lambda d: "← ok" in result(d, "result-fault"), "the fault is set")

    # Log in: the views fill from the database.
    d.find_element(By.ID, "login").click()
    wait(d, lambda d: "← ok" in result(d, "result-session"), "the login's reply")
    assert keys_of(page_matches_database(d, server, "SList")) == [50001, 50003, 50004, 50006]
    assert len(page_matches_database(d, server, "Guild")) == 3
    assert len(page_matches_database(d, server, "QList")) == 1
    wait(d, lambda d: any("1795" in r for r in diagram_rows(d, "drop")), "the dropped profile request in the diagram")
    assert server.execute({"@type": "getFieldSet", "fieldSet": "UInfo"})["columns"]["strNick"] == ""

    # A favourite, then a remark, typed and sent with the keyboard alone.
    fill(d, "favourite-sid", 50002)
    fill(d, "favourite-value", 1).send_keys(Keys.ENTER)
    wait(d, lambda d: "→ request 5126" in result(d, "result-favourite"), "the add request going out")
    rows = wait(d, lambda d: (lambda r: 50002 in keys_of(r) and r)(page_matches_database(d, server, "SList")),
                "the new favourite")
    assert next(r for r in rows if r["dwSid"] == 50002)["strName"] == "Music Hall"
    fill(d, "remark-sid", 50002)
    fill(d, "remark-text", "Friday concerts").send_keys(Keys.ENTER)
    wait(d, lambda d: (lambda r: any(x["dwSid"] == 50002 and x["strRemark"] == "Friday concerts" for x in r))(
        page_matches_database(d, server, "SList")), "the remark on the page and in the database")

    # Two minutes on the simulated clock: the profile is asked for again, and comes.
    d.find_element(By.ID, "advance-2m").click()
    wait(d, lambda d: "→ request 1795" in result(d, "result-clock"), "the retried profile request")
    profile = wait(d, lambda d: (lambda c: c and c["strNick"] == "Demo User" and c)(
        page_matches_database(d, server, "UInfo")), "the profile on the page")
    assert profile["dwUid"] == 1001 and profile["strPasswd"] is None
    assert "2:00.000" in d.find_element(By.ID, "clock").text
    # The diagram from the keyboard: its last row, shown in full.
    diagram = d.find_element(By.ID, "diagram")
    diagram.send_keys(Keys.END)
    row = d.switch_to.active_element
    assert "row" in row.get_attribute("class").split()
    row.send_keys(Keys.ENTER)
    wait(d, lambda d: row.get_attribute("aria-selected") == "true", "the row chosen")
    wait(d, lambda d: '"@type": ' in d.find_element(By.ID, "detail").text, "the row shown in full")
    assert any("1795 #8 PGetAndCheckUInfoReq, again (#1 got no answer)" in r for r in diagram_rows(d, "request"))
    assert CREDENTIAL not in d.page_source
    d.execute_script("window.scrollTo(0, 0)")
    screenshot(d, "serve-account.png")
    d.set_window_size(1280, 1300)
    wait(d, lambda d: d.execute_script("return window.innerHeight") > 1000, "a tall window")
    d.execute_script("window.scrollTo(0, 0); document.getElementById('session').scrollTop = 0")
    screenshot(d, "serve-session.png", d.find_element(By.ID, "session"))
    d.set_window_size(1280, 800)

    # The profile edited on the page: the update goes out, the profile comes back changed.
    fill(d, "profile-nick", "Night Owl")
    fill(d, "profile-sign", "Back at nine")
    d.find_element(By.CSS_SELECTOR, "#form-profile button[type=submit]").click()
    wait(d, lambda d: "→ request 515" in result(d, "result-profile"), "the update request going out")
    wait(d, lambda d: (lambda c: c and c["strNick"] == "Night Owl" and c["strSign"] == "Back at nine")(
        page_matches_database(d, server, "UInfo")), "the edited profile")

    # The guild information, asked for and shown with its event.
    d.find_element(By.ID, "guild-info").click()
    wait(d, lambda d: "← event guildInfo" in result(d, "result-guild"), "the guild information")

    # The quick list: one more entry, then the first removed again.
    before = keys_of(page_matches_database(d, server, "QList"))
    fill(d, "quick-sid", 50004)
    fill(d, "quick-tid", 7)
    d.find_element(By.CSS_SELECTOR, "#form-quick-add button[type=submit]").click()
    rows = wait(d, lambda d: (lambda r: 50004 in keys_of(r) and r)(page_matches_database(d, server, "QList")),
                "the new quick-list entry")
    assert next(r for r in rows if r["dwSid"] == 50004)["dwTid"] == 7
    d.find_element(By.CSS_SELECTOR, "#view-QList tr[data-key='50004'] button").click()
    wait(d, lambda d: keys_of(page_matches_database(d, server, "QList")) == before, "the entry removed")

    # The leave list, asked for.
    d.find_element(By.ID, "leave-sync").click()
    wait(d, lambda d: "← event leaveList" in result(d, "result-leave"), "the leave list's event")
    page_matches_database(d, server, "LeaveList")

    # An error from the client is shown beside the action that caused it.
    Select(d.find_element(By.ID, "fault-action")).select_by_value("delay")
    d.find_element(By.ID, "fault-amount").clear()
    d.find_element(By.CSS_SELECTOR, "#form-fault button[type=submit]").click()
    wait(d, lambda d: "✕ error: field 'ms': missing" in result(d, "result-fault"), "the refused fault's error")

    # An application to a guild, and the list of open applications.
    fill(d, "apply-sid", 50003)
    fill(d, "apply-reason", "I play every evening")
    d.find_element(By.CSS_SELECTOR, "#form-apply button[type=submit]").click()
    wait(d, lambda d: "← event applyRes" in result(d, "result-apply"), "the application's result")
    d.find_element(By.ID, "apply-list").click()
    wait(d, lambda d: "← event applyList" in result(d, "result-apply"), "the list of applications")
    rows = wait(d, lambda d: (lambda r: 50003 in keys_of(r) and r)(page_matches_database(d, server, "ApplyList")),
                "the application on the page")
    assert next(r for r in rows if r["dwSid"] == 50003)["strReason"] == "I play every evening"
    # Withdrawn from its row's button.
    d.find_element(By.CSS_SELECTOR, "#view-ApplyList tr[data-key='50003'] button").click()
    wait(d, lambda d: "→ request" in result(d, "result-apply"), "the withdrawal going out")
    d.find_element(By.ID, "apply-list").click()
    wait(d, lambda d: 50003 not in keys_of(page_matches_database(d, server, "ApplyList")), "the application withdrawn")

    # The server asks for a resync: both lists come again, the new favourite among them.
    Select(d.find_element(By.ID, "push-name")).select_by_value("resync")
    d.find_element(By.CSS_SELECTOR, "#form-push button[type=submit]").click()
    wait(d, lambda d: diagram_rows(d, "push"), "the push in the diagram")
    rows = wait(d, lambda d: (lambda r: len(r) == 5 and r)(page_matches_database(d, server, "SList")),
                "five favourites after the resync")
    assert next(r for r in rows if r["dwSid"] == 50002)["strRemark"] == "Friday concerts"
    page_matches_database(d, server, "Guild")

    # A narrow window: one column, still every view.
    d.set_window_size(600, 1000)
    wait(d, lambda d: d.execute_script("return window.innerWidth") <= 600, "the narrow window")
    assert d.find_element(By.ID, "session").location["y"] > d.find_element(By.ID, "events").location["y"]
    d.execute_script("window.scrollTo(0, 0)")
    screenshot(d, "serve-narrow.png")
    d.set_window_size(1280, 800)

    # Log out: the database goes, and the views say so.
    d.find_element(By.ID, "logout").click()
    wait(d, lambda d: d.find_element(By.ID, "view-SList").get_attribute("data-state") == "absent",
         "the favourites gone from the page")
    answer = server.execute({"@type": "getTable", "table": "SList"})
    assert answer["@type"] == "error" and "no account database" in answer["message"]
    assert "no account database" in d.find_element(By.ID, "view-QList").text
