#!/usr/bin/env bash
# Plants small faults in a scratch copy of the tree, one at a time, and tells
# which of them the tests catch. See --help.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FAULTS_DIR="$ROOT/tests/faults"
SCRATCH="$ROOT/build/plant"
TIMEOUT=600
AREA=""
ONLY=""
FULL=0
LIST=0
CHECK=0
BASELINE=1

usage() {
    cat <<'EOF'
scripts/plant-faults.sh [options]

Plants each fault of tests/faults/*.faults, one at a time, in a scratch copy
of the working tree (build/plant/src, never the tree itself), rebuilds that
copy's debug preset incrementally, runs the test executables of the fault's
area (tests/faults/areas.txt), records whether a test failed (caught) or
not (survived), and takes the fault out again. It ends with a table of
caught/planted per area and the survivors, and writes the results to
build/plant/results.txt. Exit status: 0 when every fault was caught, 1 when
one survived, 2 on a usage or setup error.

Options:
  --area AREA       only the faults of AREA
  --only REGEX      only the faults whose id matches REGEX (a Python regular
                    expression, searched in the id)
  --full            run the whole suite (ctest) for each fault instead of
                    the area's executables (slow: about 10 minutes a fault)
  --timeout SECS    the most one fault's test run may take (default 600);
                    a run that takes longer counts as caught (a hang)
  --no-baseline     skip the run of the area's tests without a fault (by
                    default they must pass before any fault is planted)
  --scratch DIR     the scratch folder (default build/plant)
  --list            list the faults and exit
  --check           check that every fault's search text occurs exactly
                    once in its file (in the working tree) and exit
  --help            this text

A fault is one line of a file tests/faults/NAME.faults:
  id|area|file|search text|replacement|description
the file relative to the tree's root; `\n` in the search text and the
replacement stands for a line break and `\|` for a bar. The search text
must occur exactly once in the file. Lines starting with # are comments.
An area is one line of tests/faults/areas.txt:
  area|executable[:gtest-filter] ...
the executables relative to the build folder. A new area (the JSON client,
the scenario language, serve) adds its line there and its faults in a file
of its own.

The first run copies the tree and configures the copy (a few minutes); later
runs write only the files that changed into the copy and rebuild only what
they touch.
EOF
}

while [ $# -gt 0 ]; do
    case "$1" in
        --area) AREA="$2"; shift 2 ;;
        --only) ONLY="$2"; shift 2 ;;
        --full) FULL=1; shift ;;
        --timeout) TIMEOUT="$2"; shift 2 ;;
        --no-baseline) BASELINE=0; shift ;;
        --scratch) SCRATCH="$(realpath -m "$2")"; shift 2 ;;
        --list) LIST=1; shift ;;
        --check) CHECK=1; shift ;;
        --help|-h) usage; exit 0 ;;
        *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
    esac
done

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}"

# The fault lines as tab-separated fields (id, area, file, search,
# replacement, description), escapes kept; filtered by --area and --only.
faults() {
    python3 - "$FAULTS_DIR" "$AREA" "$ONLY" <<'PY'
import glob, re, sys
folder, area, only = sys.argv[1:4]
for path in sorted(glob.glob(folder + "/*.faults")):
    for n, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        fields = re.split(r"(?<!\\)\|", line)
        if len(fields) != 6:
            sys.exit(f"{path}:{n}: {len(fields)} fields, not 6")
        if area and fields[1] != area:
            continue
        if only and not re.search(only, fields[0]):
            continue
        print("\t".join(fields))
PY
}

# apply|restore TREE FILE SEARCH REPLACEMENT: plants the fault in TREE/FILE
# (the original kept beside it as FILE.unplanted), or puts the original back;
# either way the file is newer than what was built from it.
edit() {
    python3 - "$@" <<'PY'
import os, sys
action, tree, file, search, replacement = sys.argv[1:6]
def unescape(s):
    return s.replace("\\|", "|").replace("\\n", "\n")
path = os.path.join(tree, file)
kept = path + ".unplanted"
if action == "restore":
    os.replace(kept, path)
    os.utime(path)
    sys.exit(0)
text = open(path, encoding="utf-8").read()
s = unescape(search)
count = text.count(s)
if count != 1:
    sys.exit(f"{file}: the search text occurs {count} times, not once")
if action == "check":
    sys.exit(0)
with open(kept, "w", encoding="utf-8") as f:
    f.write(text)
with open(path, "w", encoding="utf-8") as f:
    f.write(text.replace(s, unescape(replacement), 1))
PY
}

# The executables of an area, one a line.
executables() {
    awk -F'|' -v a="$1" '$1 == a { print $2 }' "$FAULTS_DIR/areas.txt" | tr ' ' '\n' | sed '/^$/d'
}

if [ "$LIST" = 1 ]; then
    faults | awk -F'\t' '{ printf "%-34s %-14s %s\n", $1, $2, $6 }'
    exit 0
fi

if [ "$CHECK" = 1 ]; then
    bad=0
    while IFS=$'\t' read -r id area file search replacement description; do
        if ! grep -q "^$area|" "$FAULTS_DIR/areas.txt"; then
            echo "$id: no area $area in areas.txt"; bad=1
        fi
        edit check "$ROOT" "$file" "$search" "$replacement" || { echo "  (fault $id)"; bad=1; }
    done < <(faults)
    [ "$bad" = 0 ] && echo "every fault's search text occurs once"
    exit "$bad"
fi

SRC="$SCRATCH/src"
BUILD="$SRC/build/debug"
LOGS="$SCRATCH/logs"
mkdir -p "$SRC" "$LOGS"

# The scratch copy: the tree's files (tracked, and new ones not ignored) as
# they are in the working tree, brought up to date; a fault left planted by
# an interrupted run is taken out first.
find "$SRC" -name '*.unplanted' 2>/dev/null | while read -r kept; do mv "$kept" "${kept%.unplanted}"; done
echo "== copying the tree into $SRC"
# Only a file whose bytes differ is written (and so rebuilt).
(cd "$ROOT" && git ls-files -co --exclude-standard -z) | python3 -c '
import os, shutil, sys
root, dest = sys.argv[1:3]
for name in sys.stdin.buffer.read().decode().split("\0"):
    src = os.path.join(root, name)
    if not name or not os.path.isfile(src):
        continue
    to = os.path.join(dest, name)
    if os.path.isfile(to) and open(to, "rb").read() == open(src, "rb").read():
        continue
    os.makedirs(os.path.dirname(to), exist_ok=True)
    shutil.copyfile(src, to)
    shutil.copymode(src, to)
' "$ROOT" "$SRC"
if [ ! -f "$BUILD/build.ninja" ]; then
    echo "== configuring the copy (debug preset)"
    (cd "$SRC" && cmake --preset debug >"$LOGS/configure.log" 2>&1) || {
        echo "configuring failed: $LOGS/configure.log" >&2; exit 2; }
fi

# Builds the targets of an area (or everything for --full) into the copy.
build_area() {
    local area="$1" log="$2" targets=()
    if [ "$FULL" = 1 ]; then
        (cd "$SRC" && cmake --build --preset debug) >"$log" 2>&1
        return
    fi
    while read -r exe; do targets+=("$(basename "${exe%%:*}")"); done < <(executables "$area")
    (cd "$SRC" && cmake --build --preset debug --target "${targets[@]}") >"$log" 2>&1
}

# Runs the tests of an area; the status is theirs (124 when the time ran out).
run_area() {
    local area="$1" log="$2"
    if [ "$FULL" = 1 ]; then
        timeout "$TIMEOUT" ctest --test-dir "$BUILD" -j "${CTEST_JOBS:-4}" --timeout "$TIMEOUT" >"$log" 2>&1
        return
    fi
    local script=""
    while read -r exe; do
        local path="${exe%%:*}" filter=""
        [ "$path" != "$exe" ] && filter="--gtest_filter=${exe#*:}"
        script+="cd '$BUILD/$(dirname "$path")' && './$(basename "$path")' $filter || exit \$?; "
    done < <(executables "$area")
    timeout "$TIMEOUT" bash -c "$script" >"$log" 2>&1
}

mapfile -t LINES < <(faults)
if [ "${#LINES[@]}" = 0 ]; then
    echo "no fault selected" >&2
    exit 2
fi
AREAS=$(printf '%s\n' "${LINES[@]}" | cut -f2 | sort -u)

if [ "$BASELINE" = 1 ]; then
    for area in $AREAS; do
        echo "== baseline of $area"
        build_area "$area" "$LOGS/baseline-$area-build.log" || {
            echo "the copy does not build: $LOGS/baseline-$area-build.log" >&2; exit 2; }
        run_area "$area" "$LOGS/baseline-$area-tests.log" || {
            echo "the tests of $area fail without a fault: $LOGS/baseline-$area-tests.log" >&2; exit 2; }
    done
fi

RESULTS="$SCRATCH/results.txt"
: >"$RESULTS"
for line in "${LINES[@]}"; do
    IFS=$'\t' read -r id area file search replacement description <<<"$line"
    if ! edit apply "$SRC" "$file" "$search" "$replacement" 2>"$LOGS/$id-plant.log"; then
        echo "$id|$area|not planted|$(cat "$LOGS/$id-plant.log")" >>"$RESULTS"
        printf '%-34s %-14s not planted (%s)\n' "$id" "$area" "$(cat "$LOGS/$id-plant.log")"
        continue
    fi
    start=$(date +%s)
    outcome=""
    if ! build_area "$area" "$LOGS/$id-build.log"; then
        outcome="does not build"
    else
        set +e
        run_area "$area" "$LOGS/$id-tests.log"
        status=$?
        set -e
        case "$status" in
            0) outcome="survived" ;;
            124) outcome="caught (timed out)" ;;
            *) outcome="caught" ;;
        esac
    fi
    edit restore "$SRC" "$file" "" ""
    seconds=$(($(date +%s) - start))
    # The first failing test, to show what caught it.
    first=$(grep -m1 -E '^\[  FAILED  \]' "$LOGS/$id-tests.log" 2>/dev/null ||
        grep -m1 -E 'Segmentation fault|Aborted|Timeout|\*\*\*Failed' "$LOGS/$id-tests.log" 2>/dev/null || true)
    printf '%-34s %-14s %-20s %4ss  %s\n' "$id" "$area" "$outcome" "$seconds" "$first"
    echo "$id|$area|$outcome|$description" >>"$RESULTS"
done

# The copy is left as the tree is, and built so (the next run starts from it).
build_area_all() { (cd "$SRC" && cmake --build --preset debug) >"$LOGS/restored-build.log" 2>&1 || true; }
[ "$FULL" = 1 ] && build_area_all

echo
echo "area           caught/planted"
awk -F'|' '$3 != "not planted" && $3 != "does not build" {
        planted[$2]++; if ($3 ~ /^caught/) caught[$2]++
    }
    END { for (a in planted) printf "%-14s %d/%d\n", a, caught[a], planted[a] }' "$RESULTS" | sort
survivors=$(awk -F'|' '$3 == "survived" { print "  " $1 ": " $4 }' "$RESULTS")
if [ -n "$survivors" ]; then
    echo
    echo "survived:"
    echo "$survivors"
fi
unbuilt=$(awk -F'|' '$3 == "not planted" || $3 == "does not build" { print "  " $1 ": " $3 }' "$RESULTS")
if [ -n "$unbuilt" ]; then
    echo
    echo "not counted:"
    echo "$unbuilt"
fi
echo
echo "results: $RESULTS, logs: $LOGS"
[ -z "$survivors" ]
