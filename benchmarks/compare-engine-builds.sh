#!/usr/bin/env bash
# Runs the engine benchmark of two builds in turns (A B A B ...) and prints, per case, the median
# ratio to the floor loop and the median nanoseconds per frame of each, from the same run.
#
#     benchmarks/compare-engine-builds.sh OLD_BENCHMARK NEW_BENCHMARK [FILTER] [ROUNDS]
#
# The benchmarks are tervix_engine_benchmarks programs (an older commit built in a second worktree,
# for example); FILTER is a Google Benchmark filter (default: processBlock at blocks 64 and 512),
# ROUNDS the number of turns each (default 5).
set -euo pipefail

old="$1"
new="$2"
filter="${3:-processBlockPerFrame/block:(64|512)/}"
rounds="${4:-5}"
runs="$(mktemp -d)"
trap 'rm -rf "$runs"' EXIT

for round in $(seq "$rounds"); do
    "$old" --benchmark_filter="$filter" --benchmark_min_time=0.05 --benchmark_format=csv 2>/dev/null > "$runs/old.$round.csv"
    "$new" --benchmark_filter="$filter" --benchmark_min_time=0.05 --benchmark_format=csv 2>/dev/null > "$runs/new.$round.csv"
done

python3 - "$runs" "$rounds" <<'PY'
import csv, statistics, sys

runs, rounds = sys.argv[1], int(sys.argv[2])
cases = {}
for side in ("old", "new"):
    for round in range(1, rounds + 1):
        with open(f"{runs}/{side}.{round}.csv") as stream:
            for row in csv.DictReader(stream):
                cases.setdefault(row["name"], {}).setdefault(side, []).append(
                    (float(row["ratio"]), float(row["ns_per_frame"]), float(row["floor_ns_per_frame"])))

median = lambda values, i: statistics.median(v[i] for v in values)
print(f"{'case':48} {'old ratio':>9} {'new ratio':>9} {'old ns/f':>9} {'new ns/f':>9} {'floor ns/f':>10}")
for name, sides in cases.items():
    old, new = sides["old"], sides["new"]
    print(f"{name:48} {median(old, 0):9.3f} {median(new, 0):9.3f} {median(old, 1):9.3f} {median(new, 1):9.3f} {median(old + new, 2):10.3f}")
PY
