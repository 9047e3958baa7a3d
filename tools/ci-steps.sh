# shellcheck shell=bash
# What the CI scripts share (sourced by tools/run-tests.sh and tools/ci-sanitizers.sh, which set
# root and jobs).

# Builds a configured folder, showing the output and checking it for warnings of our own; further
# arguments go to the build (a --target).
build_checked()
{
    local label="$1" folder="$2"
    shift 2
    cmake --build "$folder" --parallel "$jobs" "$@" 2>&1 | tee "$folder/build.log"
    "$root/tools/check-build-warnings.sh" "$label" "$folder/build.log"
}

# A step that leaves cores idle (a test suite waiting on timers, displays and hosts; the fuzzers'
# last stretch, when one is left) lends them to the work that comes after it. run_ahead starts
# that work, a command or a function with its arguments, beside the step at the lowest priority
# (nice 19), so that the step keeps every core it uses and the work takes only what is left;
# finish_ahead waits for it, shows its output and fails as it failed. One piece of work runs ahead
# at a time; stop_ahead ends it (for an exit trap).
ahead_pid=""
run_ahead()
{
    ahead_name="$1"
    shift
    ahead_log="$(mktemp)"
    ahead_start="$(date +%s)"
    (
        renice -n 19 -p "$BASHPID" > /dev/null
        "$@"
    ) > "$ahead_log" 2>&1 &
    ahead_pid=$!
}

finish_ahead()
{
    local status=0
    wait "$ahead_pid" || status=$?
    ahead_pid=""
    cat "$ahead_log"
    rm -f "$ahead_log"
    echo "=== $ahead_name (beside the step before, at the lowest priority): $(( $(date +%s) - ahead_start )) s"
    return "$status"
}

stop_ahead()
{
    if [ -n "$ahead_pid" ]; then
        kill_tree "$ahead_pid"
        wait "$ahead_pid" 2> /dev/null || true
        rm -f "$ahead_log"
    fi
}

# Ends a process and all its descendants, found before any of them ends.
kill_tree()
{
    local pids="$1" frontier="$1" next pid
    while [ -n "$frontier" ]; do
        next="$(for pid in $frontier; do pgrep -P "$pid" || true; done)"
        pids="$pids $next"
        frontier="$next"
    done
    # shellcheck disable=SC2086 # a list of process numbers
    kill $pids 2> /dev/null || true
}
