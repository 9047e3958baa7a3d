#!/usr/bin/env bash
# Configures a sanitizer build with clang:
#     tools/sanitizers/configure-build.sh address|thread <folder> [<further CMake arguments>]
# address  AddressSanitizer and UndefinedBehaviorSanitizer on the whole plug-in and framework code,
#          and libFuzzer's coverage everywhere, so that the one folder serves both the sanitizer
#          suite (tools/ci-sanitizers.sh builds every target and runs the suite) and the fuzzers
#          (tools/run-fuzzers.sh builds and runs the libFuzzer programs). Optimised (-O2: it
#          compiles in the time -O1 takes, the fuzzers run a tenth more inputs a second than at
#          -O1, the suite faster than unoptimised).
# thread   ThreadSanitizer, not optimised, without the tools (tools/ci-sanitizers.sh builds only
#          the two-thread test program).
# Both carry line tables only, which is all the reports need (the framework adds no flags of its
# own for this build type), and are linked by lld, which is quicker at it than the default linker
# with modules and programs of this size. clang puts the sanitizer runtime into programs only (see
# CMakeLists.txt): the modules take it from the program that loads them, so a suite loads them
# only into programs of its own build.
# TERVIX_ADDRESS_CC and TERVIX_ADDRESS_CXX, TERVIX_TSAN_CC and TERVIX_TSAN_CXX name the compilers
# (clang-14, clang++-14).
set -euo pipefail

if [ $# -lt 2 ] || { [ "$1" != address ] && [ "$1" != thread ]; }; then
    echo "usage: $0 address|thread <folder> [<further CMake arguments>]" >&2
    exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
kind="$1"
build="$2"
shift 2

if [ "$kind" = address ]; then
    flags="-O2 -gline-tables-only -DNDEBUG"
    kind_options=(-DCMAKE_C_COMPILER="${TERVIX_ADDRESS_CC:-clang-14}" -DCMAKE_CXX_COMPILER="${TERVIX_ADDRESS_CXX:-clang++-14}"
        -DTERVIX_SANITIZE="address,undefined,fuzzer-no-link" -DTERVIX_BUILD_FUZZERS=ON)
else
    flags="-O0 -gline-tables-only -DNDEBUG"
    kind_options=(-DCMAKE_C_COMPILER="${TERVIX_TSAN_CC:-clang-14}" -DCMAKE_CXX_COMPILER="${TERVIX_TSAN_CXX:-clang++-14}"
        -DTERVIX_SANITIZE=thread -DTERVIX_BUILD_TOOLS=OFF)
fi

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
    -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld \
    -DTERVIX_BUILD_BENCHMARKS=OFF \
    "${kind_options[@]}" \
    "$@"
