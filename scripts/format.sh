#!/usr/bin/env bash
# The sources' format (.clang-format, clang-format 14 from Debian).
#
#   scripts/format.sh          reformat every tracked C++ source in place
#   scripts/format.sh check    list the sources that differ from the format; exit 1 if any
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-fix}" in
  -h|--help)
    sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
    exit 0 ;;
  fix)
    git ls-files '*.cpp' '*.h' | xargs clang-format -i ;;
  check)
    bad=()
    while IFS= read -r f; do
      if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
    done < <(git ls-files '*.cpp' '*.h')
    if [ ${#bad[@]} -ne 0 ]; then
      printf 'not formatted (run scripts/format.sh): %s\n' "${bad[@]}"
      exit 1
    fi
    echo "every source is formatted" ;;
  *)
    echo "usage: scripts/format.sh [check]" >&2
    exit 2 ;;
esac
