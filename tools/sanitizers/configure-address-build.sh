#!/usr/bin/env bash
# Configures the address build: clang with AddressSanitizer and UndefinedBehaviorSanitizer on the
# whole plug-in and framework code, and libFuzzer's coverage everywhere, so that the one folder
# serves both the sanitizer suite (tools/ci-sanitizers.sh builds every target and runs the suite)
# and the fuzzers (tools/run-fuzzers.sh builds and runs the libFuzzer programs).
#     tools/sanitizers/configure-address-build.sh <folder> [<further CMake arguments>]
# Optimised (-O2: it compiles in the time -O1 takes, the fuzzers run a tenth more inputs a second
# than at -O1, the suite faster than unoptimised), with line tables only, which is all the reports
# need; linked by lld, which
# is quicker at it than the default linker with modules and programs of this size. clang puts the
# sanitizer runtime into programs only (see CMakeLists.txt): the modules take it from the program
# that loads them, so the suite loads them only into programs of this build.
# TERVIX_ADDRESS_CC and TERVIX_ADDRESS_CXX name the compilers (clang-14, clang++-14).
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 <folder> [<further CMake arguments>]" >&2
    exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$1"
shift

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
    -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld \
    -DCMAKE_C_COMPILER="${TERVIX_ADDRESS_CC:-clang-14}" -DCMAKE_CXX_COMPILER="${TERVIX_ADDRESS_CXX:-clang++-14}" \
    -DTERVIX_SANITIZE="address,undefined,fuzzer-no-link" \
    -DTERVIX_BUILD_FUZZERS=ON \
    -DTERVIX_BUILD_BENCHMARKS=OFF \
    "$@"
