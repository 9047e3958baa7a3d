#!/bin/sh
# The display fixture (test-display.sh) belongs to the run that started it: while that run goes
# on, a second run's start fails and its stop leaves the server alone; once that run has ended,
# the server it left is stopped by the next start. Each run is played by a shell of its own.
#     test-display-cases.sh          (skips, exit 77, without Xvfb)
set -u
here=$(cd "$(dirname "$0")" && pwd)
fixture="$here/test-display.sh"
state=$(mktemp -d)
failures=0
check() {
    if [ "$2" = 0 ]; then echo "ok: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}
# Whether a process runs (an ended one may stay a zombie a moment, until it is reaped).
runs() {
    [ -r "/proc/$1/stat" ] && ! sed 's/^.*) //' "/proc/$1/stat" | grep -q '^[ZX]'
}
# Whether a process has ended, within two seconds.
ends() {
    tries=0
    while runs "$1" && [ $tries -lt 20 ]; do sleep 0.1; tries=$((tries + 1)); done
    ! runs "$1"
}
server_runs() {
    [ -f "$state/display/pid" ] && runs "$(cat "$state/display/pid")"
}

command -v "${TERVIX_XVFB:-Xvfb}" > /dev/null || { echo "no Xvfb: skipped"; exit 77; }

# The first run: starts the server and stays until told to stop it, then ends.
mkfifo "$state/go"
sh -c 'sh "$1" start "$2/display" > "$2/first.log" 2>&1; echo started > "$2/first-started"; read _ < "$2/go"; sh "$1" stop "$2/display"' \
    first "$fixture" "$state" &
first=$!
tries=0
while [ ! -f "$state/first-started" ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
grep -q '^display :' "$state/display/display" 2>/dev/null
check "the first run has a display" $?

sh "$fixture" start "$state/display" > "$state/second.log" 2>&1
status=$?
[ $status != 0 ] && grep -q "Another test run" "$state/second.log"
check "a second run's start fails while the first goes on, saying why" $?
server_runs
check "the first run's server still runs after the second's start" $?
sh "$fixture" stop "$state/display" > /dev/null 2>&1
server_runs
check "the second run's stop leaves the first run's server alone" $?

server=$(cat "$state/display/pid")
echo go > "$state/go"
wait "$first"
ends "$server"
check "the first run's stop ends its server" $?

# A run that ended without stopping its server (killed): the next start stops that server.
sh -c 'sh "$1" start "$2/display" > /dev/null 2>&1' left "$fixture" "$state"
left=$(cat "$state/display/pid" 2>/dev/null)
sh "$fixture" start "$state/display" > "$state/next.log" 2>&1
check "a start after a run that left its server running succeeds" $?
ends "$left"
check "and stops the server that run left" $?
sh "$fixture" stop "$state/display" > /dev/null 2>&1

rm -rf "$state"
if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the display fixture's cases passed"
