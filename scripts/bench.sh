#!/usr/bin/env bash
# The benchmark suite: installs what is missing, builds the bench preset
# (release, with the protobuf and SQLite peers) and runs linfo_bench, every
# benchmark repeated in random order, with medians reported. Ends with the
# comparisons and goals, each a ratio of two benchmarks of this same run.
#
# The console output also goes to build/bench/linfo_bench.txt, the full
# figures to build/bench/linfo_bench.json. Extra arguments go to
# linfo_bench, for example: scripts/bench.sh --benchmark_filter=Store
# LINFO_BENCH_REPETITIONS (default 5) sets the repetitions; the million-entry
# benchmarks run three and the memory ones one, whatever it says. The run is
# pinned to one CPU (LINFO_BENCH_CPU, default the last one; set it empty to
# let the system place it), so that every benchmark of a run, and so both
# sides of each ratio, meet the same core and caches.
#
#   scripts/bench.sh [BENCHMARK-OPTION...]   e.g. --benchmark_filter=Store
#   scripts/bench.sh --help                  this text
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
  exit 0
fi
scripts/install-deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

out=build/bench
{
  echo "== machine"
  lscpu | grep -E '^(Model name|CPU\(s\)|L2 cache|L3 cache|Hypervisor vendor):' || true
  echo "Memory: $(free -h | awk '/^Mem:/ {print $2}')"
  echo "Kernel: $(uname -r)"
  echo "Compiler: $(g++ --version | head -1)"
  echo "Load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
} | tee "$out/linfo_bench.txt"
cpu="${LINFO_BENCH_CPU-$(($(nproc) - 1))}"
pin=()
if [ -n "$cpu" ] && command -v taskset >/dev/null; then
  pin=(taskset -c "$cpu")
  echo "Pinned to CPU $cpu" | tee -a "$out/linfo_bench.txt"
fi
"${pin[@]}" build/bench/benchmarks/linfo_bench \
  --benchmark_repetitions="${LINFO_BENCH_REPETITIONS:-5}" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 \
  --benchmark_out="$out/linfo_bench.json" --benchmark_out_format=json \
  "$@" 2>&1 | tee -a "$out/linfo_bench.txt"
