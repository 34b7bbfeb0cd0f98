#!/usr/bin/env bash
# The check of logininfo-sim's picture in a real browser: installs Debian's
# chromium when /usr/bin/chromium is missing (scripts/install-deps.sh, which
# the other scripts run, installs it too, for the browser tests of
# logininfo-sim serve), builds the debug preset's simulator and its tests, and
# runs the SessionPage tests: the demo's --html page rendered headless, its
# screenshot not blank, its script's own "ok", the README's diagram current.
# Without chromium, ctest runs the same tests and reports the browser check
# as skipped.
#
#   scripts/html-check.sh          install chromium if needed, build, check
#   scripts/html-check.sh --help   this text
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
  "") ;;
  *) echo "scripts/html-check.sh: takes no arguments (--help)" >&2; exit 2 ;;
esac
if [ ! -x /usr/bin/chromium ]; then
  echo "scripts/html-check.sh: installing Debian's chromium (a few hundred MB)" >&2
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q chromium
fi
scripts/install-deps.sh
cmake --preset debug
cmake --build --preset debug -j 4 --target sim_tests logininfo-sim logininfo
ctest --preset debug -R '^SessionPage\.' --output-on-failure
