#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs the whole test suite: the
# sanitizer builds and the bounded fuzz run first, then the suite against JUCE 7.0.12
# when its archive is beside the repository, then the plain build (GCC, the installed JUCE), the
# Debian package and the portable archive made from it and checked, then that build's suite,
# whose CTest summary ends the output (the suite tests the very modules that were packaged). Every build fails on a warning from the project's own code.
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
clap_info_option=(-DTERVIX_CLAP_INFO_PROGRAM=) # the plain build makes its own clap-info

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

# Builds a configured folder, showing the output and checking it for warnings of our own.
build_checked()
{
    local label="$1" folder="$2"
    cmake --build "$folder" --parallel "$jobs" 2>&1 | tee "$folder/build.log"
    "$root/tools/check-build-warnings.sh" "$label" "$folder/build.log"
}

# Tests never touch the real home folder; the tests that need a display get a private Xvfb
# server from CTest's display fixture.
test_home="$(mktemp -d)"
trap 'rm -rf "$test_home"' EXIT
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

if [ -x "$root/tools/run-fuzzers.sh" ] && [ "${TERVIX_SKIP_FUZZ:-0}" != 1 ]; then
    step "bounded fuzz run"
    "$root/tools/run-fuzzers.sh" "${TERVIX_FUZZ_SECONDS:-60}"
fi

# What a user outside Debian builds: the release CMake fetches, here from the archive, unpacked
# into the build folder. Built with clang, the compiler of the sanitizer builds, with every target
# (the libFuzzer programs too, here without sanitizers).
if [ "${TERVIX_SKIP_JUCE_7012:-0}" = 1 ]; then
    step "JUCE 7.0.12: skipped (TERVIX_SKIP_JUCE_7012=1)"
elif [ ! -f "$juce_7012_archive" ]; then
    step "JUCE 7.0.12: skipped, there is no $juce_7012_archive"
else
    step "JUCE 7.0.12 (from $juce_7012_archive): build"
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
    # clap-info depends on no framework: the plain build below uses the one this build made.
    clap_info="$(sed -n 's/^TERVIX_CLAP_INFO_IN_USE:INTERNAL=//p' "$juce_7012_build/build/CMakeCache.txt")"
    if [ -n "$clap_info" ] && [ -x "$clap_info" ]; then
        clap_info_option=(-DTERVIX_CLAP_INFO_PROGRAM="$clap_info")
    fi

    step "JUCE 7.0.12: test suite"
    run_suite "$juce_7012_build/build"
fi

step "build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${clap_options[@]}" "${clap_info_option[@]}"
build_checked "installed JUCE, $(c++ --version | head -n 1)" "$build"

# The Debian package and the portable archive, made from this build and checked; the suite below
# then tests the modules they hold, byte for byte.
step "packages"
"$root/tools/package/check-packages.sh" "$build"

step "test suite"
run_suite "$build"

