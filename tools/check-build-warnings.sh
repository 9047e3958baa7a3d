#!/usr/bin/env bash
# Reads a build's compiler output and fails when any warning comes from the project's own code
# (source/, tests/, tools/, benchmarks/); warnings from the framework's modules are counted and
# reported, as they are not ours to fix.
#     tools/check-build-warnings.sh LABEL BUILD_LOG
set -euo pipefail

label="$1"
log="$2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# One line per distinct warning: file:line:column, the text and the flag.
warnings="$(grep -E '^[^ ]+:[0-9]+:[0-9]+: warning: ' "$log" | sort -u || true)"
own="$(grep -E "^($root/)?(source|tests|tools|benchmarks)/" <<< "$warnings" || true)"
count() { [ -z "$1" ] && echo 0 || wc -l <<< "$1"; }

echo "$label: $(count "$own") warnings from the project's own code, $(( $(count "$warnings") - $(count "$own") )) from the framework"

if [ -n "$own" ]; then
    echo "$own" >&2
    exit 1
fi
