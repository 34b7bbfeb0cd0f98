#!/usr/bin/env bash
# The project's main job: installs what is missing, builds the module in
# release mode, and shows what a host sees when it loads it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target logininfo logininfo-info
exec build/release/tools/logininfo-info "$@"
