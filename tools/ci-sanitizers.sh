#!/usr/bin/env bash
# The sanitizer suites CI runs:
#   address  the whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#            (plug-in, bundle, tools and every test program), run under CTest; the same folder
#            holds the libFuzzer programs, which tools/run-fuzzers.sh runs next (see
#            tools/sanitizers/configure-build.sh);
#   thread   the two-thread test (audio thread against message thread) built with
#            ThreadSanitizer; only that program and what it links are built.
# Both builds use clang (tools/sanitizers/configure-build.sh says how each is set up), as does the
# JUCE 7.0.12 build; GCC builds the plain suite. A warning from the project's own code fails
# either build.
# Each build has its own folder beside the plain one. With both, the thread build runs beside the
# address suite at the lowest priority (see tools/ci-steps.sh). Every step prints how long it took.
#     tools/ci-sanitizers.sh [address|thread|all]      (default: all)
set -euo pipefail

which="${1:-all}"
case "$which" in
    address|thread|all) ;;
    *) echo "usage: $0 [address|thread|all]" >&2; exit 2 ;;
esac

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${TERVIX_JOBS:-$(nproc)}"
test_jobs="${TERVIX_TEST_JOBS:-$(( jobs * 2 ))}" # two tests a core, as in run-tests.sh
asan_build="${TERVIX_ASAN_BUILD_DIR:-$root/build-asan}"
tsan_build="${TERVIX_TSAN_BUILD_DIR:-$root/build-tsan}"

# shellcheck source=tools/ci-steps.sh
. "$root/tools/ci-steps.sh"

# Tests never touch the real home folder.
test_home="$(mktemp -d)"
trap 'stop_ahead; rm -rf "$test_home"' EXIT

timed()
{
    local label="$1"
    shift
    local start
    start="$(date +%s)"
    "$@"
    echo "=== $label: $(( $(date +%s) - start )) s"
}

# The test program run on its own needs a display; a virtual one when there is none (CTest
# starts one of its own for the suite).
with_display()
{
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
    fi
}

# Runs a command with its output in a log file, shown only when it fails.
quietly()
{
    local log="$1"
    shift
    "$@" > "$log" 2>&1 || { cat "$log"; return 1; }
}

build_address()
{
    mkdir -p "$asan_build"
    timed "address+undefined: configure" quietly "$asan_build.configure.log" \
        "$root/tools/sanitizers/configure-build.sh" address "$asan_build"
    timed "address+undefined: build" build_checked "address+undefined, ${TERVIX_ADDRESS_CXX:-clang++-14}" "$asan_build"
}

run_address_suite()
{
    (
        cd "$asan_build"
        export HOME="$test_home"
        export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
        export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
        timed "address+undefined: test suite" ctest --output-on-failure --timeout 900 --parallel "$test_jobs"
    )
}

build_thread()
{
    mkdir -p "$tsan_build"
    timed "thread: configure" quietly "$tsan_build.configure.log" \
        "$root/tools/sanitizers/configure-build.sh" thread "$tsan_build"
    timed "thread: build" build_checked "thread, ${TERVIX_TSAN_CXX:-clang++-14}" "$tsan_build" --target tervix_concurrency_tests
}

run_thread_test()
{
    (
        export HOME="$test_home"
        export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
        timed "thread: concurrency test" with_display "$tsan_build/tests/host/tervix_concurrency_tests"
    )
}

case "$which" in
    address)
        build_address
        run_address_suite
        ;;
    thread)
        build_thread
        run_thread_test
        ;;
    all)
        build_address
        run_ahead "thread: configure and build" build_thread
        run_address_suite
        finish_ahead
        run_thread_test
        ;;
esac
