#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds (debug), runs every
# test. Pass a preset name (debug, release, asan) to use another build.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
