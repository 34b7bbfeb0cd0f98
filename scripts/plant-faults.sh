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
copy's debug preset (or the fault's own preset) incrementally, runs the test
executables of the fault's area (tests/faults/areas.txt), records whether a
test failed (caught) or not (survived), and takes the fault out again. It
ends with a table `area | caught | planted | expected survivors`, lists the
survivors no marker expects apart from the expected ones (with their
reasons), and writes the results to build/plant/results.txt.

Exit status: 0 when every fault was caught or survived as its marker
expects; 1 when a fault survived unexpectedly, or could not be planted or
built (its search text is gone, or it breaks the build); 2 on a usage or
setup error.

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
  --check           check every fault's line (its search text occurs
                    exactly once in its file in the working tree, its area
                    exists, its options are known) and exit
  --help            this text

A fault is one line of a file tests/faults/NAME.faults:
  id|area|file|search text|replacement|description[|option...]
the file relative to the tree's root; `\n` in the search text and the
replacement stands for a line break and `\|` for a bar. The search text
must occur exactly once in the file. Lines starting with # are comments.
Each option is a field of its own after the description:
  survives: REASON  the fault is expected to survive: no test can observe
                    it (REASON says why). It is still planted and run; its
                    survival is counted apart, and a catch is reported as a
                    stale marker.
  preset=NAME       the fault is built and run under that configure preset
                    (asan, tsan: a fault only a sanitizer sees), in the
                    copy's build/NAME.
An area is one line of tests/faults/areas.txt:
  area|executable[:gtest-filter] ...
the executables relative to the build folder. A line `area@preset|...`
names the executables run for the area's faults under that preset (else
the area's own line serves). A new area (the JSON client, the scenario
language, serve) adds its line there and its faults in a file of its own.

The first run copies the tree and configures the copy (a few minutes, and
again for each other preset a fault names); later runs write only the files
that changed into the copy and rebuild only what they touch.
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
# replacement, description, preset, expected-survival reason), escapes kept;
# filtered by --area and --only. A line the format does not allow stops the
# run (status 2).
faults() {
    python3 - "$FAULTS_DIR" "$AREA" "$ONLY" <<'PY'
import glob, re, sys
folder, area, only = sys.argv[1:4]
for path in sorted(glob.glob(folder + "/*.faults")):
    for n, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        where = f"{path}:{n}"
        if "\t" in line:
            print(f"{where}: a tab in the line", file=sys.stderr); sys.exit(2)
        fields = re.split(r"(?<!\\)\|", line)
        if len(fields) < 6:
            print(f"{where}: {len(fields)} fields, not at least 6", file=sys.stderr); sys.exit(2)
        preset, survives = "debug", ""
        for option in fields[6:]:
            option = option.strip()
            if option.startswith("survives:") and option[len("survives:"):].strip():
                survives = option[len("survives:"):].strip()
            elif re.fullmatch(r"preset=[A-Za-z0-9_-]+", option):
                preset = option[len("preset="):]
            else:
                print(f"{where}: unknown option {option!r} (survives: REASON, preset=NAME)", file=sys.stderr)
                sys.exit(2)
        if area and fields[1] != area:
            continue
        if only and not re.search(only, fields[0]):
            continue
        print("\t".join(fields[:6] + [preset, survives]))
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

# The executables of an area under a preset, one a line: the line
# `area@preset` when there is one, else the area's own.
executables() {
    local area="$1" preset="$2" key="$1"
    if [ "$preset" != debug ] && awk -F'|' -v a="$area@$preset" '$1 == a { found = 1 } END { exit !found }' \
        "$FAULTS_DIR/areas.txt"; then
        key="$area@$preset"
    fi
    awk -F'|' -v a="$key" '$1 == a { print $2 }' "$FAULTS_DIR/areas.txt" | tr ' ' '\n' | sed '/^$/d'
}

# Whether a fault's preset exists.
known_preset() {
    python3 - "$ROOT/CMakePresets.json" "$1" <<'PY'
import json, sys
presets = json.load(open(sys.argv[1]))
sys.exit(0 if any(p["name"] == sys.argv[2] for p in presets.get("buildPresets", [])) else 1)
PY
}

SELECTED=$(faults) || exit 2
LINES=()
[ -n "$SELECTED" ] && mapfile -t LINES <<<"$SELECTED"

if [ "$LIST" = 1 ]; then
    [ "${#LINES[@]}" = 0 ] && exit 0
    printf '%s\n' "${LINES[@]}" | awk -F'\t' '{
        note = ""
        if ($7 != "debug") note = " [" $7 "]"
        printf "%-34s %-14s %s%s\n", $1, $2, $6, note
        if ($8 != "") printf "%-34s %-14s   expected to survive: %s\n", "", "", $8
    }'
    exit 0
fi

if [ "$CHECK" = 1 ]; then
    bad=0
    for line in "${LINES[@]}"; do
        IFS=$'\t' read -r id area file search replacement description preset survives <<<"$line"
        if ! grep -q "^$area|" "$FAULTS_DIR/areas.txt"; then
            echo "$id: no area $area in areas.txt"; bad=1
        fi
        if ! known_preset "$preset"; then
            echo "$id: no build preset $preset in CMakePresets.json"; bad=1
        fi
        edit check "$ROOT" "$file" "$search" "$replacement" || { echo "  (fault $id)"; bad=1; }
    done
    [ "$bad" = 0 ] && echo "every fault's line is well formed and its search text occurs once"
    exit "$bad"
fi

if [ "${#LINES[@]}" = 0 ]; then
    echo "no fault selected" >&2
    exit 2
fi

SRC="$SCRATCH/src"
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

# Configures the copy under a preset, once.
configure() {
    local preset="$1"
    [ -f "$SRC/build/$preset/build.ninja" ] && return 0
    echo "== configuring the copy ($preset preset)"
    known_preset "$preset" || { echo "no build preset $preset in CMakePresets.json" >&2; exit 2; }
    (cd "$SRC" && cmake --preset "$preset" >"$LOGS/configure-$preset.log" 2>&1) || {
        echo "configuring failed: $LOGS/configure-$preset.log" >&2; exit 2; }
}

# Builds the targets of an area (or everything for --full) into the copy.
build_area() {
    local area="$1" preset="$2" log="$3" targets=()
    if [ "$FULL" = 1 ]; then
        (cd "$SRC" && cmake --build --preset "$preset") >"$log" 2>&1
        return
    fi
    while read -r exe; do targets+=("$(basename "${exe%%:*}")"); done < <(executables "$area" "$preset")
    (cd "$SRC" && cmake --build --preset "$preset" --target "${targets[@]}") >"$log" 2>&1
}

# Runs the tests of an area; the status is theirs (124 when the time ran out).
# A sanitizer's report fails the executable (ThreadSanitizer's exit status
# when it reported, AddressSanitizer's abort).
run_area() {
    local area="$1" preset="$2" log="$3" build="$SRC/build/$2"
    if [ "$FULL" = 1 ]; then
        timeout "$TIMEOUT" ctest --test-dir "$build" -j "${CTEST_JOBS:-4}" --timeout "$TIMEOUT" >"$log" 2>&1
        return
    fi
    local script=""
    while read -r exe; do
        local path="${exe%%:*}" filter=""
        [ "$path" != "$exe" ] && filter="--gtest_filter=${exe#*:}"
        script+="cd '$build/$(dirname "$path")' && './$(basename "$path")' $filter || exit \$?; "
    done < <(executables "$area" "$preset")
    timeout "$TIMEOUT" bash -c "$script" >"$log" 2>&1
}

# The (area, preset) pairs of the selected faults.
PAIRS=$(printf '%s\n' "${LINES[@]}" | awk -F'\t' '{ print $2 "\t" $7 }' | sort -u)
for preset in $(printf '%s\n' "$PAIRS" | cut -f2 | sort -u); do configure "$preset"; done

if [ "$BASELINE" = 1 ]; then
    while IFS=$'\t' read -r area preset; do
        name="$area-$preset"
        echo "== baseline of $area ($preset)"
        build_area "$area" "$preset" "$LOGS/baseline-$name-build.log" || {
            echo "the copy does not build: $LOGS/baseline-$name-build.log" >&2; exit 2; }
        run_area "$area" "$preset" "$LOGS/baseline-$name-tests.log" || {
            echo "the tests of $area fail without a fault: $LOGS/baseline-$name-tests.log" >&2; exit 2; }
    done <<<"$PAIRS"
fi

# One line a fault, tab-separated: id, area, preset, outcome, description,
# the reason it is expected to survive (or nothing), what caught it.
RESULTS="$SCRATCH/results.txt"
: >"$RESULTS"
for line in "${LINES[@]}"; do
    IFS=$'\t' read -r id area file search replacement description preset survives <<<"$line"
    if ! edit apply "$SRC" "$file" "$search" "$replacement" 2>"$LOGS/$id-plant.log"; then
        printf '%s\t%s\t%s\tnot planted\t%s\t%s\t%s\n' "$id" "$area" "$preset" "$description" "$survives" \
            "$(cat "$LOGS/$id-plant.log")" >>"$RESULTS"
        printf '%-34s %-14s not planted (%s)\n' "$id" "$area" "$(cat "$LOGS/$id-plant.log")"
        continue
    fi
    start=$(date +%s)
    outcome=""
    : >"$LOGS/$id-tests.log"
    if ! build_area "$area" "$preset" "$LOGS/$id-build.log"; then
        outcome="does not build"
    else
        set +e
        run_area "$area" "$preset" "$LOGS/$id-tests.log"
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
    # The first failing test or sanitizer report, to show what caught it.
    first=$(grep -m1 -E '^\[  FAILED  \]|^(==[0-9]+==)?(ERROR|WARNING): [A-Za-z]+Sanitizer' "$LOGS/$id-tests.log" \
        2>/dev/null || grep -m1 -E ':[0-9]+: Failure$|Segmentation fault|Aborted|Timeout|\*\*\*Failed' \
        "$LOGS/$id-tests.log" 2>/dev/null || true)
    first="${first#"$SRC/"}"
    shown="$outcome"
    [ "$outcome" = survived ] && [ -n "$survives" ] && shown="survived (expected)"
    [ "$preset" != debug ] && shown="$shown [$preset]"
    printf '%-34s %-14s %-28s %4ss  %s\n' "$id" "$area" "$shown" "$seconds" "$first"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$id" "$area" "$preset" "$outcome" "$description" "$survives" "$first" \
        >>"$RESULTS"
done

# The copy is left as the tree is, and its executables built so (the last
# fault's objects are not left in them; the next run starts from there).
if [ "$FULL" = 1 ]; then
    for preset in $(printf '%s\n' "$PAIRS" | cut -f2 | sort -u); do
        (cd "$SRC" && cmake --build --preset "$preset") >"$LOGS/restored-build-$preset.log" 2>&1 || true
    done
else
    while IFS=$'\t' read -r area preset; do
        build_area "$area" "$preset" "$LOGS/restored-build-$area-$preset.log" || true
    done <<<"$PAIRS"
fi

echo
awk -F'\t' '
    $4 != "not planted" && $4 != "does not build" {
        planted[$2]++
        if ($4 ~ /^caught/) caught[$2]++
        else if ($6 != "") expected[$2]++
    }
    END {
        printf "%-14s | %6s | %7s | %s\n", "area", "caught", "planted", "expected survivors"
        printf "%-14s-+-%6s-+-%7s-+-%s\n", "--------------", "------", "-------", "------------------"
        n = 0
        for (a in planted) names[++n] = a
        # sorted by name (awk has no sort of its own everywhere)
        for (i = 2; i <= n; i++) for (j = i; j > 1 && names[j - 1] > names[j]; j--) {
            t = names[j]; names[j] = names[j - 1]; names[j - 1] = t
        }
        for (i = 1; i <= n; i++) {
            a = names[i]
            printf "%-14s | %6d | %7d | %d\n", a, caught[a], planted[a], expected[a]
            tc += caught[a]; tp += planted[a]; te += expected[a]
        }
        printf "%-14s | %6d | %7d | %d\n", "all", tc, tp, te
    }' "$RESULTS"
expected=$(awk -F'\t' '$4 == "survived" && $6 != "" { print "  " $1 " (" $2 "): " $6 }' "$RESULTS")
if [ -n "$expected" ]; then
    echo
    echo "expected survivors (no test can observe them):"
    echo "$expected"
fi
stale=$(awk -F'\t' '$4 ~ /^caught/ && $6 != "" { print "  " $1 " (" $2 "): caught by " $7 }' "$RESULTS")
if [ -n "$stale" ]; then
    echo
    echo "caught although marked to survive (the marker is stale; take it out):"
    echo "$stale"
fi
survivors=$(awk -F'\t' '$4 == "survived" && $6 == "" {
        p = ($3 != "debug") ? " [" $3 "]" : ""
        print "  " $1 " (" $2 ")" p ": " $5
    }' "$RESULTS")
if [ -n "$survivors" ]; then
    echo
    echo "UNEXPECTED SURVIVORS (a test should catch them):"
    echo "$survivors"
fi
unbuilt=$(awk -F'\t' '$4 == "not planted" || $4 == "does not build" { print "  " $1 ": " $4 " " $7 }' "$RESULTS")
if [ -n "$unbuilt" ]; then
    echo
    echo "not counted (the fault's line needs mending):"
    echo "$unbuilt"
fi
echo
echo "results: $RESULTS, logs: $LOGS"
[ -z "$survivors" ] && [ -z "$unbuilt" ]
