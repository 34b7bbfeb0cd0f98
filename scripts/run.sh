#!/usr/bin/env bash
# The project's main job: installs what it needs (scripts/install-deps.sh
# run), builds the libraries and tools in release mode (the demo preset),
# and plays a whole session of the demo account against the back-end
# emulator (logininfo-sim demo). Extra arguments go to logininfo-sim, for
# example: scripts/run.sh run tests/scenarios/profile-retry.scn
#
#   scripts/run.sh                    logininfo-sim demo
#   scripts/run.sh ARGUMENT...        logininfo-sim ARGUMENT...
#   scripts/run.sh serve --clock simulated   the page in the browser (prints its address)
#   scripts/run.sh --help             this text and logininfo-sim's subcommands
#
# The exit code is logininfo-sim's (0 all passed, 1 an expectation failed,
# 2 a usage or input error), or 1 when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
  if [ -x build/demo/tools/logininfo-sim ]; then
    echo
    build/demo/tools/logininfo-sim --help
  else
    echo
    echo "(logininfo-sim is not built yet: scripts/run.sh run --help builds it and shows its options)"
  fi
  exit 0
fi
scripts/install-deps.sh run
log=build/demo-build.log
mkdir -p build
if [ ! -x build/demo/tools/logininfo-sim ]; then
  echo "scripts/run.sh: building the libraries and tools in release mode for the first time;" \
    "the build's output goes to $log" >&2
fi
if ! { cmake --preset demo && cmake --build --preset demo; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "the build failed; its output is above and in $log" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  set -- demo
fi
exec build/demo/tools/logininfo-sim "$@"
