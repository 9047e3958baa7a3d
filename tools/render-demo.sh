#!/usr/bin/env bash
# Renders the short demo through a Tervix v3 bundle: four bars of a sustained chord cut by a
# swung sixteenth-note gate pattern, as demo.wav with its plot.
#     tools/render-demo.sh BUILD-DIR BUNDLE OUT.wav [OUT.png]
set -euo pipefail

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
    echo "usage: $0 BUILD-DIR BUNDLE OUT.wav [OUT.png]" >&2
    exit 2
fi

build="$1"
bundle="$2"
output="$3"
plot="${4:-}"
tool="$build/tools/render/tervix-render"

arguments=(
    --bundle "$bundle"
    --signal chord --bars 4 --tempo 124
    --pattern "1:x.xx.x.xx.x.xxx."
    --set GateTime=65 --set GateLag=3 --set SequencerSwing=56
    --format pcm24
    --out "$output"
)

if [ -n "$plot" ]; then
    arguments+=(--plot "$plot")
fi

"$tool" "${arguments[@]}"
