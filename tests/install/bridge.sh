#!/bin/bash
# Drives an installed logininfo-json bridge against the emulator, one line at
# a time where a reply must come first: writes every line the bridge gives
# but the login's events (their fields are the emulator's tests' to check)
# to standard output, then "exit N" with the bridge's exit status.
# Each wait gives up after 60 seconds of silence, naming what it waited for,
# and exits 1; the bridge is stopped on every way out.
#
#   bridge.sh BRIDGE CONFIG_JSON STDERR_FILE
set -u
bridge=$1 config=$2 errors=$3

coproc BRIDGE { exec env -u LD_LIBRARY_PATH "$bridge" "$config" 2>"$errors"; }
pid=$BRIDGE_PID
in=${BRIDGE[1]} out=${BRIDGE[0]}
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT

send() { printf '%s\n' "$1" >&"$in"; }

# Reads lines until one matches the glob pattern $2 ($1 names it).
expect() {
    local line
    while IFS= read -r -t 60 line <&"$out"; do
        [[ $line == '{"@extra":"login","@type":"event",'* ]] || printf '%s\n' "$line"
        # shellcheck disable=SC2053
        [[ $line == $2 ]] && return 0
    done
    echo "bridge.sh: no $1 came (60 s of silence or the end of the output)" >&2
    exit 1
}

# An executed line is answered at once.
send '{"@type":"describeTable","table":"QList","@execute":true,"@extra":1}'
expect "answer to describeTable" '{"@extra":1,*'
# Replies in the order sent; the login's answers fill the tables.
send '{"@type":"setSession","uid":1001,"@extra":2}'
send '{"@type":"nosuch","@extra":3}'
send '{"@type":"login","@extra":"login"}'
expect "quick list of the login (tableChange of QList)" '{"@extra":"login","@type":"tableChange",*"name":"QList"*'
send '{"@type":"getTable","table":"SList","@extra":4}'
send '{"@type":"getClock","@extra":5}'
expect "reply to getClock" '{"@extra":5,*'
# The end of the input: the bridge writes what is left and exits.
exec {in}>&-
while IFS= read -r -t 60 line <&"$out"; do
    [[ $line == '{"@extra":"login","@type":"event",'* ]] || printf '%s\n' "$line"
done
wait "$pid"
status=$?
trap - EXIT
echo "exit $status"
