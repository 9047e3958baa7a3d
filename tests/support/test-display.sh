#!/bin/sh
# CTest's display fixture: starts a private Xvfb server for the test programs and stops it
# after them, so a plain `ctest` needs neither xvfb-run nor a desktop.
#
#   test-display.sh start|stop STATE_FOLDER
#
# "start" writes STATE_FOLDER/display: "display :N" once the server answers, otherwise why
# there is none (the GUI tests then skip with that reason). TERVIX_XVFB names the server program
# (default Xvfb).
#
# The server belongs to the run that started it (the calling process: CTest, or a script). A
# second run in the same folder while the first goes on would share it, and its stop would end
# the server under the first run's tests: "start" fails with a message saying so, and "stop"
# leaves another run's server alone. A server left by a run that has ended is stopped.
#
# The server never takes display :0. X clients started without DISPLAY (the framework's message
# thread in any process that loads a plug-in of it, for one) connect to :0: on such a server they
# would wake the tests measuring what reaches the plug-in from the display, and die of SIGPIPE
# or a lost connection when the server stops.
set -u

action=$1
state=$2
record="$state/display"
xvfb=${TERVIX_XVFB:-Xvfb}

# "PID START-TIME" of a running process, nothing when there is none or it has ended (a zombie): a
# number the system gives again later comes with another start time.
process_stamp() {
    [ -r "/proc/$1/stat" ] || return 0
    sed 's/^.*) //' "/proc/$1/stat" | awk -v pid="$1" '$1 != "Z" && $1 != "X" { print pid, $20 }'
}

# Whether the server in the folder belongs to another run that is still going.
owned_by_another_run() {
    [ -f "$state/owner" ] || return 1
    owner=$(cat "$state/owner")
    [ "${owner%% *}" != "$PPID" ] && [ "$(process_stamp "${owner%% *}")" = "$owner" ]
}

stop_server() {
    if [ -f "$state/pid" ]; then
        kill "$(cat "$state/pid")" 2>/dev/null
        rm -f "$state/pid"
    fi
}

case "$action" in
start)
    mkdir -p "$state"
    if owned_by_another_run; then
        echo "Another test run (process ${owner%% *}) is using this folder's private X display; run one at a time in a build folder." >&2
        exit 1
    fi
    stop_server
    rm -f "$record" "$state/number"
    process_stamp "$PPID" > "$state/owner"

    if ! command -v "$xvfb" >/dev/null 2>&1; then
        echo "Xvfb ($xvfb) is not installed" > "$record"
        echo "No private X display: $(cat "$record"); tests that need a display will be skipped."
        exit 0
    fi

    # From :1 up, the first number no other server holds: a server whose number is taken ends
    # at once, and the next number is tried. The server writes its number once it accepts
    # connections. It is detached from CTest's pipes, which CTest waits on.
    number=1
    failures=0
    while [ $number -lt 1000 ] && [ $failures -lt 3 ]; do
        if [ -e "/tmp/.X$number-lock" ]; then
            number=$((number + 1))
            continue
        fi

        "$xvfb" ":$number" -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset \
            3>"$state/number" </dev/null >"$state/xvfb.log" 2>&1 &
        echo $! > "$state/pid"

        tries=0
        while [ ! -s "$state/number" ] && [ $tries -lt 100 ] && kill -0 "$(cat "$state/pid")" 2>/dev/null; do
            sleep 0.1
            tries=$((tries + 1))
        done

        if [ -s "$state/number" ] || kill -0 "$(cat "$state/pid")" 2>/dev/null; then
            break
        fi

        if [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "/tmp/.X11-unix/X$number" ]; then
            failures=$((failures + 1)) # ended for another reason than a taken number
        fi
        rm -f "$state/pid"
        number=$((number + 1))
    done

    if [ -s "$state/number" ]; then
        echo "display :$(tr -d '[:space:]' < "$state/number")" > "$record"
        echo "Private X display for the tests: $(cut -d' ' -f2 "$record")"
    else
        stop_server
        why=$(tail -n 1 "$state/xvfb.log" 2>/dev/null)
        echo "Xvfb ($xvfb) did not start: ${why:-it ended without a message}" > "$record"
        echo "No private X display: $(cat "$record"); tests that need a display will be skipped."
    fi
    ;;
stop)
    if owned_by_another_run; then
        exit 0
    fi
    stop_server
    rm -f "$record" "$state/number" "$state/owner"
    ;;
*)
    echo "usage: $0 start|stop STATE_FOLDER" >&2
    exit 2
    ;;
esac
