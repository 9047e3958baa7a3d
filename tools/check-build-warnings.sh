#!/usr/bin/env bash
# Reads a build's compiler output and fails when any warning comes from the project's own code
# (source/, tests/, tools/, benchmarks/): a warning in one of our files, or one reported in a
# framework header whose notes point at our code (a hidden overload, a copy we make), or a
# precompiled header of ours that the compiler could not use (cmake/FrameworkHeaders.cmake). The
# rest are the framework's, counted and reported, as they are not ours to fix.
#     tools/check-build-warnings.sh LABEL BUILD_LOG
set -euo pipefail

label="$1"
log="$2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Each distinct warning line, marked "own" or "framework".
classified="$(awk -v root="$root/" '
    function ours(line) { return index(line, root "source/") == 1 || index(line, root "tests/") == 1 \
                              || index(line, root "tools/") == 1 || index(line, root "benchmarks/") == 1 \
                              || line ~ /^(source|tests|tools|benchmarks)\// }
    function flush() { if (current != "") kind[current] = (kind[current] == "own" || currentOwn) ? "own" : "framework"; current = "" }
    /^[^ ]+:[0-9]+:[0-9]+: warning: / { flush(); current = $0; currentOwn = ours($0); next }
    /^cc1plus: warning: .*\[-Winvalid-pch\]/ { flush(); current = $0; currentOwn = 1; next }
    /^[^ ]+:[0-9]+:[0-9]+: note: / { if (current != "" && ours($0)) currentOwn = 1; next }
    /^\[[0-9]+\/[0-9]+\] / { flush() }
    END { flush(); for (w in kind) print kind[w] "\t" w }
' "$log" | sort)"

own="$(grep -P '^own\t' <<< "$classified" | cut -f2- || true)"
framework="$(grep -cP '^framework\t' <<< "$classified" || true)"
count() { [ -z "$1" ] && echo 0 || wc -l <<< "$1"; }

echo "$label: $(count "$own") warnings from the project's own code, $framework from the framework"

if [ -n "$own" ]; then
    echo "$own" >&2
    exit 1
fi
