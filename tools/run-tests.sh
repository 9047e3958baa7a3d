#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs the whole test suite: the
# sanitizer builds and the bounded fuzz run first, then the suite against JUCE 7.0.12
# when its archive is beside the repository, then the plain build (GCC, the installed JUCE), the
# Debian package and the portable archive made from it and checked, and that build's suite, whose
# CTest summary ends the output (the suite tests the very modules that were packaged). Every build
# fails on a warning from the project's own code. Each build after the first runs ahead, at the
# lowest priority, beside the step before it, which leaves cores idle (see tools/ci-steps.sh), and
# the packages are made and checked beside the last suite.
# Switches: TERVIX_SKIP_SANITIZERS=1, TERVIX_SKIP_FUZZ=1, TERVIX_FUZZ_SECONDS (60),
# TERVIX_SKIP_JUCE_7012=1, TERVIX_JOBS (all cores), TERVIX_TEST_JOBS (twice that), TERVIX_BUILD_DIR (build/),
# TERVIX_JUCE_7012_ARCHIVE (../shared/juce/juce-7.0.12.tar.xz beside the repository),
# TERVIX_JUCE_7012_BUILD_DIR (build-juce-7.0.12/), TERVIX_CLAP_ARCHIVE and TERVIX_CLAP_INFO_ARCHIVE (the
# CLAP wrapper and clap-info from ../shared/clap/ beside the repository, unpacked into each build
# folder; without them the CLAP edition is fetched or left out). Each step prints how long the one
# before took.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TERVIX_BUILD_DIR:-$root/build}"
jobs="${TERVIX_JOBS:-$(nproc)}"
# Many tests spend most of their time waiting (timers, the display, a host's start-up): two tests
# a core keep the cores busy. The suites are checked to pass two at a time on a loaded machine.
test_jobs="${TERVIX_TEST_JOBS:-$(( jobs * 2 ))}"
export TERVIX_TEST_JOBS="$test_jobs"
juce_7012_archive="${TERVIX_JUCE_7012_ARCHIVE:-$root/../shared/juce/juce-7.0.12.tar.xz}"
juce_7012_build="${TERVIX_JUCE_7012_BUILD_DIR:-$root/build-juce-7.0.12}"
clap_archive="${TERVIX_CLAP_ARCHIVE:-$root/../shared/clap/clap-juce-extensions-51a9359.tar.xz}"
clap_info_archive="${TERVIX_CLAP_INFO_ARCHIVE:-$root/../shared/clap/clap-info-04c932f.tar.xz}"
clap_options=(-DTERVIX_CLAP_JUCE_EXTENSIONS_ARCHIVE="$clap_archive" -DTERVIX_CLAP_INFO_ARCHIVE="$clap_info_archive")

step_name=""
step()
{
    if [ -n "$step_name" ]; then
        echo "=== $step_name: $(( $(date +%s) - step_start )) s"
    fi
    step_name="$1"
    step_start="$(date +%s)"
    echo
    echo "=== $1 ($(date +%T))"
}

step "set-up"
"$root/tools/setup-dependencies.sh"

# build_checked, and the work run ahead beside a step that leaves cores idle.
# shellcheck source=tools/ci-steps.sh
. "$root/tools/ci-steps.sh"

# Tests never touch the real home folder; the tests that need a display get a private Xvfb
# server from CTest's display fixture.
test_home="$(mktemp -d)"
trap 'stop_ahead; rm -rf "$test_home"' EXIT
run_suite()
{
    (cd "$1" && HOME="$test_home" ctest --output-on-failure --timeout 600 --parallel "$test_jobs")
}

step "house style"
"$root/tools/check-style.sh"

if [ -x "$root/tools/ci-sanitizers.sh" ] && [ "${TERVIX_SKIP_SANITIZERS:-0}" != 1 ]; then
    step "sanitizer suites"
    "$root/tools/ci-sanitizers.sh"
fi

# What a user outside Debian builds: the release CMake fetches, here from the archive, unpacked
# into the build folder. Built with clang, the compiler of the sanitizer builds, with every target
# (the libFuzzer programs too, here without sanitizers).
build_juce_7012()
{
    mkdir -p "$juce_7012_build"
    if [ ! -f "$juce_7012_build/juce-7.0.12/CMakeLists.txt" ]; then
        tar -C "$juce_7012_build" -xf "$juce_7012_archive"
    fi
    cmake -S "$root" -B "$juce_7012_build/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_DISABLE_FIND_PACKAGE_JUCE=ON -DFETCHCONTENT_FULLY_DISCONNECTED=ON \
        -DFETCHCONTENT_SOURCE_DIR_JUCE="$juce_7012_build/juce-7.0.12" -DTERVIX_BUILD_FUZZERS=ON \
        "${clap_options[@]}"
    build_checked "JUCE 7.0.12, clang" "$juce_7012_build/build"
}

# The plain build: GCC and the installed JUCE. clap-info depends on no framework: it uses the one
# the JUCE 7.0.12 build made, when there is one (its first argument).
build_plain()
{
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${clap_options[@]}" \
        -DTERVIX_CLAP_INFO_PROGRAM="${1:-}"
    build_checked "installed JUCE, $(c++ --version | head -n 1)" "$build"
}

with_juce_7012=1
if [ "${TERVIX_SKIP_JUCE_7012:-0}" = 1 ]; then
    with_juce_7012=0
    juce_7012_skipped="TERVIX_SKIP_JUCE_7012=1"
elif [ ! -f "$juce_7012_archive" ]; then
    with_juce_7012=0
    juce_7012_skipped="there is no $juce_7012_archive"
fi

# The fuzzers leave a core idle once fewer of them are left than there are cores: the 7.0.12
# build (or the plain one) runs ahead beside them.
if [ "$with_juce_7012" = 1 ]; then
    run_ahead "JUCE 7.0.12 (from $juce_7012_archive): build" build_juce_7012
else
    run_ahead "build" build_plain
fi

if [ -x "$root/tools/run-fuzzers.sh" ] && [ "${TERVIX_SKIP_FUZZ:-0}" != 1 ]; then
    step "bounded fuzz run"
    "$root/tools/run-fuzzers.sh" "${TERVIX_FUZZ_SECONDS:-60}"
fi

if [ "$with_juce_7012" = 1 ]; then
    step "JUCE 7.0.12: build"
    finish_ahead
    clap_info="$(sed -n 's/^TERVIX_CLAP_INFO_IN_USE:INTERNAL=//p' "$juce_7012_build/build/CMakeCache.txt")"
    [ -x "$clap_info" ] || clap_info=""

    step "JUCE 7.0.12: test suite (the plain build beside it)"
    run_ahead "build" build_plain "$clap_info"
    run_suite "$juce_7012_build/build"
else
    step "JUCE 7.0.12: skipped ($juce_7012_skipped)"
fi

step "build"
finish_ahead

# The Debian package and the portable archive, made from this build and checked beside its suite;
# the suite tests the modules they hold, byte for byte. The suite's output is shown last, so that
# its CTest summary ends the output.
step "test suite (the packages made and checked beside it)"
run_ahead "packages" "$root/tools/package/check-packages.sh" "$build"
suite_log="$test_home.suite.log"
suite_status=0
run_suite "$build" > "$suite_log" 2>&1 || suite_status=$?
packages_status=0
finish_ahead || packages_status=$?
cat "$suite_log"
rm -f "$suite_log"
if [ "$packages_status" != 0 ]; then
    echo "The package check failed (see its output above)." >&2
    exit "$packages_status"
fi
exit "$suite_status"
