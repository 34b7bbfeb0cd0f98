"""help(Client) documents every configuration key and session property the
library takes, with the type the header gives, and no other."""

import os
import pydoc
import re

import pytest

from logininfo_json import Client, ClientError

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "include", "logininfo", "json_client.h")
TYPES = {"string": "str", "object": "dict", "boolean": "bool", "number": "int"}


def header_table(title):
    """{key: Python type} of the table in the header's comment whose heading
    line starts with `title`."""
    lines = open(HEADER, encoding="utf-8").read().splitlines()
    at = next(i for i, line in enumerate(lines) if line.startswith(" *   " + title))
    table = {}
    for line in lines[at + 1:]:
        if line.strip() == "*":
            break
        m = re.match(r' \*   "(\w+)"\s+(\w+)\s', line)
        if m:
            table[m.group(1)] = TYPES[m.group(2)]
    return table


def help_section(title):
    """{key: type} of a section of help(Client), as pydoc renders it."""
    text = pydoc.render_doc(Client, renderer=pydoc.plaintext)
    lines = [re.sub(r"^ \|  ", "", line) for line in text.splitlines()]
    at = next(i for i, line in enumerate(lines) if line.strip() == title and set(lines[i + 1].strip()) == {"-"})
    section = {}
    for line in lines[at + 2:]:
        if set(line.strip()) == {"-"}:
            break
        m = re.match(r"^(\w+) : (\w+), default \S", line)
        if m:
            section[m.group(1)] = m.group(2)
    return section


CONFIG = header_table('key             type     default             meaning')
SESSION = header_table('key             type     default (emulator / transport)')


def refusal(library, config):
    """The library's reason for refusing `config` (None when it was taken)."""
    try:
        Client(config, library=library).close()
    except ClientError as e:
        return str(e)
    return None


def test_the_header_tables_are_read():
    # Both tables, whole: a change of the header's layout must not leave the
    # comparisons below with nothing to compare.
    assert sorted(CONFIG) == sorted(["backend", "module", "state", "statePath", "session", "clock", "trace",
                                     "maxOutboxBytes", "maxExtraBytes", "maxAnswerBytes", "log"])
    assert sorted(SESSION) == sorted(["uid", "cookie", "publicIp", "value106", "accountName", "credential",
                                      "clientVersion"])


@pytest.mark.parametrize("title, table", [("Configuration", CONFIG), ("Session", SESSION)])
def test_help_documents_every_key_with_its_type(title, table):
    assert help_section(title) == table


def test_the_library_takes_every_documented_configuration_key(library):
    # The library names the first key it does not know, in the order of the
    # object's keys: "~" sorts after every documented one, so each refusal
    # names it when the key before it is taken.
    for key in help_section("Configuration"):
        assert refusal(library, {key: None, "~": 0}) == "field '~': the configuration has no such field", key
    assert refusal(library, {"~": 0}) == "field '~': the configuration has no such field"
    assert refusal(library, {"maxOutboxByte": 1}) == "field 'maxOutboxByte': the configuration has no such field"


def test_the_library_takes_every_documented_session_property(library, module_path):
    for key in help_section("Session"):
        got = refusal(library, {"module": module_path, "session": {key: 0 if key in ("uid", "publicIp", "value106")
                                                                   else "x", "~": 0}})
        assert got == "field '~': the session has no such property", key
    assert refusal(library, {"module": module_path, "session": {"uids": 1}}) == \
        "field 'uids': the session has no such property"
