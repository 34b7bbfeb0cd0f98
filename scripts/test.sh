#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds (debug), runs every
# test. Pass a preset name (debug, release, clang, asan, tsan) to use another
# build; the tsan preset runs the tests that start threads.
#
#   scripts/test.sh [PRESET]     PRESET: a configure preset of CMakePresets.json
#   scripts/test.sh --help       this text
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; }
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  -*) echo "scripts/test.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then echo "scripts/test.sh: one preset at most" >&2; usage >&2; exit 2; fi
preset="${1:-debug}"
scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
