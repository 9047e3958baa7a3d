#!/usr/bin/env bash
# Builds the libFuzzer programs with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on the whole plug-in and framework code) and runs each for a bounded time:
#     tools/run-fuzzers.sh <seconds per fuzzer>
# state and preset feed the plug-in's own readers; module feeds host state to the built VST3
# module, the framework's wrapper included, and private-data feeds the private data of the
# framework's state trailer to the same module; clap, where the CLAP edition is built, feeds host
# state to the CLAP module's state loading. The three module fuzzers run for half the time (they
# are the slowest and their inputs reach the same readers).
# The committed seed corpus in tests/fuzz/corpus is copied into the build folder first, so new
# inputs found by a run never land in the source tree. A crash, a sanitizer report or a
# violated check stops the run with a non-zero exit and leaves the input in the build folder.
set -euo pipefail

if [ $# -ne 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 <seconds per fuzzer>" >&2
    exit 2
fi

seconds="$1"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TERVIX_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${TERVIX_JOBS:-8}"
cc="${TERVIX_FUZZ_CC:-clang-14}"
cxx="${TERVIX_FUZZ_CXX:-clang++-14}"

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DTERVIX_SANITIZE="address,undefined,fuzzer-no-link" \
    -DTERVIX_BUILD_FUZZERS=ON \
    -DTERVIX_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel "$jobs" --target tervix_fuzz_state tervix_fuzz_preset tervix_fuzz_module \
    tervix_fuzz_private_data

# clap feeds host state to the built CLAP module's state loading, where the CLAP edition is built.
fuzzers=(state preset module private-data)
if [ -f "$build/build.ninja" ] && ninja -C "$build" -t targets all 2>/dev/null | grep '^tervix_fuzz_clap:' > /dev/null; then
    cmake --build "$build" --parallel "$jobs" --target tervix_fuzz_clap
    fuzzers+=(clap)
fi

# The harness writes its scratch preset file into the temporary folder; keep it and HOME
# inside the build folder.
scratch="$build/fuzz-run"
mkdir -p "$scratch/home" "$scratch/tmp"
export HOME="$scratch/home"
export TMPDIR="$scratch/tmp"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The module's message thread opens an X display, ":0" when DISPLAY is unset; a private virtual
# display keeps the run apart from any server that comes and goes on the machine.
on_display=()
if command -v xvfb-run > /dev/null; then
    on_display=(xvfb-run -a -s "-screen 0 640x480x24")
fi

for name in "${fuzzers[@]}"; do
    corpus="$scratch/corpus-$name"
    mkdir -p "$corpus" "$scratch/artifacts-$name"
    if [ "$name" = clap ]; then
        # The module's states and the damaged documents, under names of their own.
        for seeds in module state; do
            for seed in "$root/tests/fuzz/corpus/$seeds/"*; do
                cp -n "$seed" "$corpus/$seeds-$(basename "$seed")"
            done
        done
    else
        cp -n "$root/tests/fuzz/corpus/$name/"* "$corpus/"
    fi
    program="$build/tests/fuzz/tervix_fuzz_${name//-/_}"
    if [ "$name" = clap ]; then
        program="$build/tests/clap/tervix_fuzz_clap"
    fi
    run_seconds="$seconds"
    if [ "$name" = module ] || [ "$name" = private-data ] || [ "$name" = clap ]; then
        run_seconds=$(( (seconds + 1) / 2 ))
    fi
    echo "== fuzzing $name input for $run_seconds s"
    "${on_display[@]}" "$program" \
        -max_total_time="$run_seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$scratch/artifacts-$name/" \
        "$corpus"
done

echo "The fuzzers (${fuzzers[*]}) ran without a finding ($seconds s each, the module fuzzers half of that)."
