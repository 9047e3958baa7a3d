#!/usr/bin/env bash
# Builds the libFuzzer programs with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on the whole plug-in and framework code), in the address build's folder (shared with the
# sanitizer suite, see tools/sanitizers/configure-build.sh), and runs each for a bounded
# time:
#     tools/run-fuzzers.sh <seconds per fuzzer>
# state and preset feed the plug-in's own readers; module feeds host state to the built VST3
# module, the framework's wrapper included, and private-data feeds the private data of the
# framework's state trailer to the same module; clap, where the CLAP edition is built, feeds host
# state to the CLAP module's state loading. The three module fuzzers run for half the time (they
# are the slowest and their inputs reach the same readers).
# The committed seed corpus in tests/fuzz/corpus is copied into the build folder first, so new
# inputs found by a run never land in the source tree. The fuzzers run side by side, one per
# processor. A crash, a sanitizer report or a violated check ends that fuzzer and, once the
# others have ended too, the run with a non-zero exit; the input is left in the build folder.
set -euo pipefail

if [ $# -ne 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 <seconds per fuzzer>" >&2
    exit 2
fi

seconds="$1"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TERVIX_ASAN_BUILD_DIR:-$root/build-asan}"
jobs="${TERVIX_JOBS:-$(nproc)}"

"$root/tools/sanitizers/configure-build.sh" address "$build"
cmake --build "$build" --parallel "$jobs" --target tervix_fuzz_state tervix_fuzz_preset tervix_fuzz_module \
    tervix_fuzz_private_data

# clap feeds host state to the built CLAP module's state loading, where the CLAP edition is built.
fuzzers=(state preset module private-data)
if [ -f "$build/build.ninja" ] && ninja -C "$build" -t targets all 2>/dev/null | grep '^tervix_fuzz_clap:' > /dev/null; then
    cmake --build "$build" --parallel "$jobs" --target tervix_fuzz_clap
    fuzzers+=(clap)
fi

# The fuzzers run side by side, one per processor (TERVIX_FUZZ_PARALLEL, default all of them),
# the longest first; each has the whole of its time, and its output is shown once it has ended.
# Each keeps its HOME and its temporary folder (where the harness writes its scratch preset
# file) inside the build folder, apart from the others'.
scratch="$build/fuzz-run"
parallel="${TERVIX_FUZZ_PARALLEL:-$(nproc)}"
mkdir -p "$scratch"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The module's message thread opens an X display, ":0" when DISPLAY is unset; a private virtual
# display, shared by the fuzzers, keeps the run apart from any server that comes and goes on the
# machine.
display_state="$scratch/display"
sh "$root/tests/support/test-display.sh" start "$display_state" > /dev/null
trap 'sh "$root/tests/support/test-display.sh" stop "$display_state"' EXIT
if grep -q '^display ' "$display_state/display"; then
    export DISPLAY="$(cut -d' ' -f2 "$display_state/display")"
else
    echo "No private display for the fuzzers: $(cat "$display_state/display")"
fi

fuzz()
{
    local name="$1" corpus="$scratch/corpus-$1"
    mkdir -p "$corpus" "$scratch/artifacts-$name" "$scratch/home-$name" "$scratch/tmp-$name"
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
    local program="$build/tests/fuzz/tervix_fuzz_${name//-/_}"
    if [ "$name" = clap ]; then
        program="$build/tests/clap/tervix_fuzz_clap"
    fi
    local run_seconds="$seconds"
    if [ "$name" = module ] || [ "$name" = private-data ] || [ "$name" = clap ]; then
        run_seconds=$(( (seconds + 1) / 2 ))
    fi
    echo "== fuzzing $name input for $run_seconds s"
    HOME="$scratch/home-$name" TMPDIR="$scratch/tmp-$name" "$program" \
        -max_total_time="$run_seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$scratch/artifacts-$name/" \
        "$corpus"
}

for name in "${fuzzers[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
        wait -n || true
    done
    rm -f "$scratch/status-$name"
    ( status=0; fuzz "$name" > "$scratch/log-$name.txt" 2>&1 || status=$?; echo "$status" > "$scratch/status-$name" ) &
done
wait

failed=()
for name in "${fuzzers[@]}"; do
    cat "$scratch/log-$name.txt"
    if [ "$(cat "$scratch/status-$name" 2>/dev/null)" != 0 ]; then
        failed+=("$name")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "The fuzzers found something: ${failed[*]} (see the output above and $scratch/artifacts-*)." >&2
    exit 1
fi

echo "The fuzzers (${fuzzers[*]}) ran without a finding ($seconds s each, the module fuzzers half of that)."
