#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs the whole test suite: the
# sanitizer builds and the bounded fuzz run first, then the plain suite, whose CTest summary
# ends the output.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TERVIX_BUILD_DIR:-$root/build}"
jobs="${TERVIX_JOBS:-$(nproc)}"

"$root/tools/setup-dependencies.sh"

step()
{
    echo
    echo "=== $1 ($(date +%T))"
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

step "build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"

step "test suite"
# Tests never touch the real home folder.
test_home="$(mktemp -d)"
trap 'rm -rf "$test_home"' EXIT
cd "$build"
HOME="$test_home" xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure --timeout 600 --parallel "$jobs"
