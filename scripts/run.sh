#!/usr/bin/env bash
# The project's main job: installs what is missing, builds in release mode,
# and plays a whole session of the demo account against the back-end
# emulator (logininfo-sim demo). Extra arguments go to logininfo-sim, for
# example: scripts/run.sh run tests/scenarios/profile-retry.scn
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target logininfo logininfo-sim logininfo-info >/dev/null
if [ $# -eq 0 ]; then
  set -- demo
fi
exec build/release/tools/logininfo-sim "$@"
