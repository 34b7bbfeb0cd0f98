"""Checks that the target threaded_tests builds what every test labelled
"threads" runs: the program of its command, or, for a test run through a
shell or an interpreter, every built program its command line or its
environment names.

Usage: threaded_target.py CTEST BUILD_DIR THREADED_TESTS_TXT
"""

import json
import os
import subprocess
import sys

CTEST, BUILD_DIR, LISTED = sys.argv[1:4]
built = {os.path.realpath(line) for line in open(LISTED).read().split("\n") if line}
out = subprocess.run([CTEST, "--test-dir", BUILD_DIR, "-N", "-L", "threads", "--show-only=json-v1"],
                     capture_output=True, text=True, check=True)
tests = json.loads(out.stdout)["tests"]
build_root = os.path.realpath(BUILD_DIR) + os.sep
missing = []
for test in tests:
    command = test.get("command", [])
    env = []
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            env = [v.split("=", 1)[1] for v in prop["value"] if "=" in v]
    # The programs of this build the test runs.
    programs = [os.path.realpath(p) for p in command + env
                if os.path.realpath(p).startswith(build_root) and os.path.isfile(p) and os.access(p, os.X_OK)]
    if not programs:
        missing.append("%s: runs no program of this build (%s)" % (test["name"], " ".join(command[:1])))
    for p in programs:
        if p not in built:
            missing.append("%s: runs %s, which threaded_tests does not build" % (test["name"], p))
if len(tests) < 50:
    missing.append("only %d tests carry the label threads" % len(tests))
if missing:
    sys.exit("\n".join(missing))
print("%d threaded tests; threaded_tests builds every program they run" % len(tests))
