#!/usr/bin/env bash
# The project's main job: installs what is missing, builds in release mode,
# and plays a whole session of the demo account against the back-end
# emulator (logininfo-sim demo). Extra arguments go to logininfo-sim, for
# example: scripts/run.sh run tests/scenarios/profile-retry.scn
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
log=build/release-build.log
mkdir -p build
if ! { cmake --preset release && cmake --build --preset release --target logininfo logininfo-sim logininfo-info; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "the build failed; its output is above and in $log" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  set -- demo
fi
exec build/release/tools/logininfo-sim "$@"
