#!/usr/bin/env bash
# The fuzz targets (fuzz/): builds them with the fuzz preset (clang,
# libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer), replays their
# corpora, fuzzes them.
#
#   scripts/fuzz.sh build                       configure and build the targets
#   scripts/fuzz.sh replay [TARGET...]          run every seed and regression input once
#   scripts/fuzz.sh run SECONDS [TARGET...]     fuzz each target for SECONDS
#   scripts/fuzz.sh runs N [TARGET...]          fuzz each target for N executions
#   scripts/fuzz.sh seeds                       write the seed corpora again (fuzz/corpus)
#   scripts/fuzz.sh ci                          build, replay, then run each target for
#                                               LINFO_FUZZ_SECONDS (default 40)
#   scripts/fuzz.sh --help                      this text
#
# TARGET is a name such as response_fuzzer (default: all of them). Targets run
# LINFO_FUZZ_JOBS at a time (default: the number of processors, at most 7);
# with `runs`, each target is fuzzed by that many worker processes at once
# (libFuzzer's fork mode), N executions in all. New inputs go to
# build/fuzz/work/TARGET, findings to build/fuzz/artifacts/, logs to
# build/fuzz/logs/. Seeds in fuzz/corpus/TARGET and the inputs of past
# findings in fuzz/regressions/TARGET are only read.
set -euo pipefail
cd "$(dirname "$0")/.."

ALL_TARGETS=(response_fuzzer unpack_fuzzer compressed_fuzzer template_fuzzer text_fuzzer scenario_fuzzer session_fuzzer json_fuzzer bridge_fuzzer serve_fuzzer)
BUILD=build/fuzz
BIN=$BUILD/fuzz
jobs="${LINFO_FUZZ_JOBS:-$(nproc)}"
if [ "$jobs" -gt 7 ] && [ -z "${LINFO_FUZZ_JOBS:-}" ]; then jobs=7; fi

# The longest input each target is given: a packet session, a message, a
# section with a compression bomb, a template, a text, a scenario file for
# the parser and one to play,
# the JSON objects of a session, the bridge's standard input, the bytes of a
# connection to serve.
max_len() {
  case "$1" in
    response_fuzzer) echo 8192 ;;
    unpack_fuzzer) echo 4096 ;;
    compressed_fuzzer) echo 32768 ;;
    template_fuzzer) echo 16384 ;;
    text_fuzzer) echo 4096 ;;
    scenario_fuzzer) echo 32768 ;;
    session_fuzzer) echo 16384 ;;
    json_fuzzer) echo 16384 ;;
    bridge_fuzzer) echo 16384 ;;
    serve_fuzzer) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

# Options of one target. session_fuzzer's runs each touch tens of thousands
# of coverage features, which the entropic schedule weighs after every run:
# without it the target runs about four times as many inputs a second.
target_options() {
  case "$1" in
    session_fuzzer) echo "-entropic=0" ;;
    *) echo "" ;;
  esac
}

install_clang() {
  local missing=()
  for p in clang libclang-rt-14-dev; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then missing+=("$p"); fi
  done
  if [ ${#missing[@]} -ne 0 ]; then
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build() {
  scripts/install-deps.sh
  install_clang
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
}

# The options every run shares.
common() {
  local t=$1
  mkdir -p "$BUILD/artifacts"
  echo "-max_len=$(max_len "$t") $(target_options "$t") -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 -print_funcs=0" \
       "-artifact_prefix=$BUILD/artifacts/$t-"
}

corpora() {
  local t=$1
  local dirs="fuzz/corpus/$t"
  if [ -d "fuzz/regressions/$t" ]; then dirs="$dirs fuzz/regressions/$t"; fi
  echo "$dirs"
}

# run_one MODE TARGET ARG: one target, its log in build/fuzz/logs/TARGET.log;
# prints a summary line; fails when libFuzzer reports a finding.
run_one() {
  local mode=$1 t=$2 arg=${3:-}
  local log="$BUILD/logs/$t.log"
  mkdir -p "$BUILD/logs" "$BUILD/work/$t"
  local status=0
  local start=$SECONDS
  case "$mode" in
    replay)
      # -runs=0: every input of the corpora once, nothing more.
      "$BIN/$t" $(common "$t") -runs=0 $(corpora "$t") >"$log" 2>&1 || status=$?
      ;;
    seconds)
      "$BIN/$t" $(common "$t") -max_total_time="$arg" "$BUILD/work/$t" $(corpora "$t") >"$log" 2>&1 || status=$?
      ;;
    runs)
      local workers="${LINFO_FUZZ_WORKERS:-$(nproc)}"
      "$BIN/$t" $(common "$t") -fork="$workers" -runs="$arg" "$BUILD/work/$t" $(corpora "$t") >"$log" 2>&1 || status=$?
      ;;
  esac
  local execs
  execs=$(grep -Eo '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  local rate
  rate=$(grep -Eo 'exec/s:? [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+' || true)
  if [ "$status" -ne 0 ] || grep -qE 'ERROR: libFuzzer|==fuzz== property broken|runtime error|ERROR: AddressSanitizer' "$log"; then
    echo "FAIL $t ($mode): see $log"
    grep -E 'ERROR|property broken|runtime error|SUMMARY|Test unit written' "$log" | head -8 | sed 's/^/    /'
    return 1
  fi
  printf '%-18s %-7s %10s executions  %6s exec/s  %4ss\n' "$t" "$mode" "${execs:-0}" "${rate:-?}" $((SECONDS - start))
}

# run_all MODE ARG TARGET...: the targets, LINFO_FUZZ_JOBS at a time.
run_all() {
  local mode=$1 arg=$2
  shift 2
  local targets=("$@")
  if [ ${#targets[@]} -eq 0 ]; then targets=("${ALL_TARGETS[@]}"); fi
  for t in "${targets[@]}"; do
    if [ ! -x "$BIN/$t" ]; then echo "no $BIN/$t: run scripts/fuzz.sh build first" >&2; exit 2; fi
  done
  local per=$jobs
  if [ "$mode" = runs ]; then per=1; fi
  local failed=0
  local pids=()
  local i=0
  for t in "${targets[@]}"; do
    run_one "$mode" "$t" "$arg" &
    pids+=($!)
    i=$((i + 1))
    if [ $((i % per)) -eq 0 ]; then
      for p in "${pids[@]}"; do wait "$p" || failed=1; done
      pids=()
    fi
  done
  for p in "${pids[@]}"; do wait "$p" || failed=1; done
  return $failed
}

usage() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; }
if [ $# -eq 0 ]; then
  usage >&2
  exit 2
fi
command="$1"
shift
case "$command" in
  -h|--help) usage ;;
  build) build ;;
  replay) run_all replay "" "$@" ;;
  run)
    seconds="${1:?run needs a number of seconds}"
    shift
    run_all seconds "$seconds" "$@"
    ;;
  runs)
    runs="${1:?runs needs a number of executions}"
    shift
    run_all runs "$runs" "$@"
    ;;
  seeds)
    build
    "$BIN/fuzz_seeds" fuzz/corpus
    ;;
  ci)
    build
    echo "-- replaying the corpora"
    run_all replay ""
    echo "-- fuzzing each target for ${LINFO_FUZZ_SECONDS:-40} s"
    run_all seconds "${LINFO_FUZZ_SECONDS:-40}"
    ;;
  *)
    echo "scripts/fuzz.sh: unknown command $command" >&2
    usage >&2
    exit 2
    ;;
esac
