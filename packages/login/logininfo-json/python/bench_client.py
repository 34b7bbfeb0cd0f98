#!/usr/bin/env python3
"""What the Python package costs a call, run by hand (not a test).

Measures, each as the best and the median of several rounds (microseconds
or milliseconds per call):

- a small request through the client: ``execute`` of "lastError" (the
  library answers at once, on the calling thread), and ``call`` of
  "getClock" on the simulated clock (send, the client's thread, receive);
- the floor of such a request: Python's json (the request dumped, an answer
  of the same size loaded) and two ctypes calls (logininfo_json_version),
  what no wrapper of this C interface avoids;
- ``execute`` of "getTable" over a table of N rows (SList, the favourites of
  an emulated account of N channels), and beside it ``json.loads`` of the
  same answer, the part that is Python's own.

    taskset -c 12 python3 packages/login/logininfo-json/python/bench_client.py \\
        --build build/release [--rows 100000] [--rounds 7]

The package is imported from the build tree's staged copy
(BUILD/packages/login/logininfo-json/python/dist), the library and the
module are the build's.
"""

from __future__ import annotations

import argparse
import json
import os
import statistics
import sys
import tempfile
import time
from typing import Callable, List


def parse() -> argparse.Namespace:
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default="build/release", help="the build folder (default build/release)")
    p.add_argument("--rows", type=int, default=100000, help="rows of the getTable table (default 100000)")
    p.add_argument("--rounds", type=int, default=7, help="rounds of each measure (default 7)")
    p.add_argument("--calls", type=int, default=20000, help="small requests a round (default 20000)")
    return p.parse_args()


def rounds(n: int, calls: int, body: Callable[[], None]) -> List[float]:
    """Seconds per call of `body`, one figure a round."""
    out = []
    for _ in range(n):
        start = time.perf_counter()
        for _ in range(calls):
            body()
        out.append((time.perf_counter() - start) / calls)
    return out


def show(label: str, seconds: List[float], scale: float, unit: str) -> float:
    best = min(seconds) * scale
    print("%-66s best %9.2f %s   median %9.2f %s" % (label, best, unit, statistics.median(seconds) * scale, unit))
    return statistics.median(seconds) * scale


def account(rows: int) -> dict:
    """An account whose favourites are `rows` channels of its own."""
    channels = [{"sid": 100000 + i, "asid": i % 65536, "users": i % 500, "name": "Channel %d" % i, "owner": 2002,
                 "type": 1, "public": True, "logoIndex": i % 16} for i in range(rows)]
    return {"uid": 1001, "credential": "bench-credential", "udb": "bench", "time": 1700000000,
            "channels": channels, "favourites": [{"sid": c["sid"]} for c in channels]}


def main() -> int:
    args = parse()
    build = os.path.abspath(args.build)
    package = os.path.join(build, "packages/login/logininfo-json/python/dist")
    library = os.path.join(build, "packages/login/logininfo-json/liblogininfo-json.so")
    module = os.path.join(build, "packages/login/logininfo/liblogininfo.so")
    for path in (package, library, module):
        if not os.path.exists(path):
            print("bench_client.py: %s is missing: build %s first" % (path, args.build), file=sys.stderr)
            return 2
    sys.path.insert(0, package)
    from logininfo_json import Client  # noqa: E402

    print("Python %s, %s" % (sys.version.split()[0], library))
    with Client({"module": module, "clock": "simulated"}, library=library) as client:
        lib = client._lib
        request = {"@type": "lastError"}
        answer = client.execute(request)
        answer_text = json.dumps(answer).encode()

        def floor() -> None:
            json.dumps(request).encode()
            lib.logininfo_json_version()
            lib.logininfo_json_version()
            json.loads(answer_text)

        f = show("floor: json dumps and loads, two ctypes calls", rounds(args.rounds, args.calls, floor), 1e6, "us")
        e = show("execute lastError", rounds(args.rounds, args.calls, lambda: client.execute(request)), 1e6, "us")
        clock = {"@type": "getClock"}
        c = show("call getClock (send, the client's thread, receive)",
                 rounds(args.rounds, args.calls // 4, lambda: client.call(clock)), 1e6, "us")
        print("%-66s %.2fx" % ("  execute lastError / floor", e / f))
        print("%-66s %.2fx" % ("  call getClock / floor", c / f))

    with tempfile.TemporaryDirectory() as folder:
        state = os.path.join(folder, "account.json")
        with open(state, "w") as out:
            json.dump(account(args.rows), out)
        config = {"module": module, "clock": "simulated", "statePath": state, "maxAnswerBytes": 1 << 30,
                  "maxOutboxBytes": 1 << 30}
        with Client(config, library=library) as client:
            client.call({"@type": "login"})
            client.wait_for(lambda o: o["@type"] == "tableChange" and o["name"] == "SList", 120)
            table = {"@type": "getTable", "table": "SList"}
            first = client.execute(table)
            if first.get("@type") != "table" or len(first["rows"]) != args.rows:
                print("bench_client.py: getTable gave %s, not %d rows" % (json.dumps(first)[:300], args.rows),
                      file=sys.stderr)
                return 1
            text = client._lib.logininfo_json_execute(client._handle, json.dumps(table).encode())
            print("getTable of %d rows: an answer of %d bytes" % (args.rows, len(text)))
            g = show("execute getTable, %d rows" % args.rows, rounds(args.rounds, 1, lambda: client.execute(table)),
                     1e3, "ms")
            j = show("  of it json.loads of the answer", rounds(args.rounds, 1, lambda: json.loads(text)), 1e3, "ms")
            raw = show("  of it the C call (logininfo_json_execute)",
                       rounds(args.rounds, 1,
                              lambda: client._lib.logininfo_json_execute(client._handle, json.dumps(table).encode())),
                       1e3, "ms")
            print("%-66s %.2fx" % ("  execute getTable / (json.loads + the C call)", g / (j + raw)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
