#!/usr/bin/env bash
# Line and branch coverage of packages/ and platform/: builds the coverage
# preset (g++ --coverage, Debug, warnings as errors), runs the whole test
# suite (ctest) and replays every fuzz corpus (fuzz/corpus/TARGET and
# fuzz/regressions/TARGET, through the replay main of fuzz/ReplayMain.cpp),
# then reports with gcovr:
#
#   stdout                          each file's lines and branches, then the
#                                   totals of packages/, platform/ and both
#   build/coverage/html/index.html  the report with every source file annotated
#   build/coverage/summary.json     the same figures, for scripts
#
# Branches that only the compiler's exception handling makes, and those gcov
# marks unreachable, are left out (--exclude-throw-branches,
# --exclude-unreachable-branches). Sources marked with GCOVR_EXCL_LINE or
# between GCOVR_EXCL_START and GCOVR_EXCL_STOP are left out as well (each mark
# says why). Tests, tools, fuzz targets, benchmarks and build outputs are not
# measured, only run.
#
#   scripts/coverage.sh                 build, test, replay, report
#   scripts/coverage.sh report          report again from the last run's data
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/coverage
FUZZ_TARGETS=(response_fuzzer unpack_fuzzer compressed_fuzzer template_fuzzer text_fuzzer scenario_fuzzer)

install_gcovr() {
  if ! dpkg-query -W -f='${Status}' gcovr 2>/dev/null | grep -q "install ok installed"; then
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    echo "Installing: gcovr"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends gcovr
  fi
}

run() {
  scripts/install-deps.sh
  install_gcovr
  cmake --preset coverage >/dev/null
  cmake --build --preset coverage
  # Counters of an earlier run would add up with this one's.
  find "$BUILD" -name '*.gcda' -delete
  ctest --preset coverage
  echo "-- replaying the fuzz corpora"
  local t dirs
  # Every target the build has, the known ones first.
  local targets=("${FUZZ_TARGETS[@]}")
  for dir in fuzz/corpus/*/; do
    t=$(basename "$dir")
    if [[ ! " ${targets[*]} " =~ " $t " ]]; then targets+=("$t"); fi
  done
  for t in "${targets[@]}"; do
    if [ ! -x "$BUILD/fuzz/$t" ]; then echo "no $BUILD/fuzz/$t" >&2; exit 1; fi
    dirs=()
    for d in "fuzz/corpus/$t" "fuzz/regressions/$t"; do
      if [ -d "$d" ]; then dirs+=("$d"); fi
    done
    if [ ${#dirs[@]} -eq 0 ]; then continue; fi
    mkdir -p "$BUILD/fuzz-logs"
    if ! "$BUILD/fuzz/$t" "${dirs[@]}" >"$BUILD/fuzz-logs/$t.log" 2>&1; then
      echo "FAIL $t: see $BUILD/fuzz-logs/$t.log" >&2
      tail -5 "$BUILD/fuzz-logs/$t.log" >&2
      exit 1
    fi
    printf '%-18s %s\n' "$t" "$(tail -1 "$BUILD/fuzz-logs/$t.log")"
  done
}

report() {
  install_gcovr
  mkdir -p "$BUILD/html"
  rm -f "$BUILD"/html/*.html
  # The compiler checks of CMake and the installed-package check build
  # instrumented objects of their own, outside the measured folders.
  gcovr --root . --object-directory "$BUILD" -j "$(nproc)" \
    --filter 'packages/' --filter 'platform/' \
    --exclude-directories '.*/CMakeFiles/[0-9.]+' \
    --exclude-directories "$BUILD/tests/install-check" \
    --exclude-throw-branches --exclude-unreachable-branches \
    --html-details "$BUILD/html/index.html" --html-title "logininfo coverage" \
    --json-summary-pretty --json-summary "$BUILD/summary.json"
  python3 - "$BUILD/summary.json" <<'PY'
import json, sys

summary = json.load(open(sys.argv[1]))
def pct(covered, total):
    return f"{100.0 * covered / total:6.1f} %" if total else "     - "

print(f"{'File':<64} {'Lines':>15} {'':>8} {'Branches':>15} {'':>8}")
totals = {}
for f in sorted(summary["files"], key=lambda f: f["filename"]):
    name = f["filename"]
    lc, lt = f["line_covered"], f["line_total"]
    bc, bt = f["branch_covered"], f["branch_total"]
    print(f"{name:<64} {lc:>7} / {lt:<5} {pct(lc, lt)} {bc:>7} / {bt:<5} {pct(bc, bt)}")
    for folder in (name.split("/")[0] + "/", "total"):
        t = totals.setdefault(folder, [0, 0, 0, 0])
        t[0] += lc; t[1] += lt; t[2] += bc; t[3] += bt
print()
for folder in ("packages/", "platform/", "total"):
    lc, lt, bc, bt = totals.get(folder, [0, 0, 0, 0])
    print(f"{folder:<10} lines {lc:>6} / {lt:<6} {pct(lc, lt)}   branches {bc:>6} / {bt:<6} {pct(bc, bt)}")
PY
  echo "HTML report: $BUILD/html/index.html"
}

case "${1:-all}" in
  all) run; report ;;
  report) report ;;
  *) sed -n '2,22p' "$0" >&2; exit 2 ;;
esac
