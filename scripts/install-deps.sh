#!/usr/bin/env bash
# Installs the Debian packages a job needs, when they are missing. Runs
# apt-get through sudo when the user is not root.
#
#   scripts/install-deps.sh [JOB...]   JOB: run, bench or test (the default)
#   scripts/install-deps.sh --list JOB  the packages of JOB, one a line
#   scripts/install-deps.sh --help     this text
#
#   run    building the module, the emulator, the JSON client and the tools
#          (scripts/run.sh): the compiler, CMake, Ninja and the libraries
#          they use. Boost (Beast and Asio, header only) is the web server of
#          logininfo-sim serve.
#   bench  run's, and Google Benchmark with the peers the benchmarks measure
#          against: protobuf and SQLite (scripts/bench.sh).
#   test   everything (scripts/test.sh, .ci/run): bench's, GoogleTest,
#          clang-format, Doxygen (the API reference, test docs.api); Python
#          with pytest, and setuptools, wheel, pip, build and venv to build
#          the Python package's wheel offline and install it into a fresh
#          virtual environment; chromium, its driver and
#          Selenium for the browser tests of the page (the font draws the
#          demo account's Chinese channel name in the screenshots);
#          dpkg-dev (dpkg-shlibdeps), help2man (the tools' manual pages),
#          lintian and man-db make and check the Debian packages
#          (install.deb); valgrind runs the installed example host under
#          Memcheck with the installed suppressions (install.find_package);
#          ccache keeps .ci/run's compiles from one run to
#          the next.
set -euo pipefail

usage() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; }

run_packages=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev libutfcpp-dev libpugixml-dev libsystemd-dev libcli11-dev nlohmann-json3-dev
  libboost1.81-dev
)
bench_packages=(libbenchmark-dev libprotobuf-dev protobuf-compiler libsqlite3-dev)
test_packages=(
  clang-format doxygen googletest libgtest-dev libgmock-dev
  python3 python3-pytest python3-setuptools python3-wheel python3-pip python3-venv python3-build
  chromium chromium-driver python3-selenium fonts-wqy-microhei
  dpkg-dev help2man lintian man-db
  ccache
  valgrind
)

# A job's name is checked before any of its packages are asked for (a
# refusal inside $(...) would end the subshell only).
check_job() {
  case "$1" in
    run|bench|test) ;;
    *) echo "scripts/install-deps.sh: no job '$1' (run, bench or test)" >&2; usage >&2; exit 2 ;;
  esac
}

# The packages of one job.
job_packages() {
  case "$1" in
    run) echo "${run_packages[@]}" ;;
    bench) echo "${run_packages[@]}" "${bench_packages[@]}" ;;
    test) echo "${run_packages[@]}" "${bench_packages[@]}" "${test_packages[@]}" ;;
  esac
}

case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  --list)
    [ $# -eq 2 ] || { echo "scripts/install-deps.sh: --list takes one job" >&2; exit 2; }
    check_job "$2"
    for p in $(job_packages "$2"); do echo "$p"; done
    exit 0 ;;
  -*) echo "scripts/install-deps.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
esac
[ $# -eq 0 ] && set -- test
packages=()
for job in "$@"; do
  check_job "$job"
done
for job in "$@"; do
  read -r -a some <<<"$(job_packages "$job")"
  packages+=("${some[@]}")
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
