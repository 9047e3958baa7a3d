#!/bin/sh
# Opens the editor in a real window on a virtual X display and captures it at scales 1.0 and 2.0.
#
#   tools/screenshot/take-screenshots.sh [BUILD_DIR] [OUTPUT_DIR]
#
# BUILD_DIR defaults to build/, OUTPUT_DIR to BUILD_DIR/screenshots. Needs xvfb-run (Debian's
# xvfb) and ImageMagick's import. The pictures show the example patterns of --demo, one those
# of --levels, and one a drum loop playing through the factory preset "Trance Gate 16ths", drawn
# by the audio view over the playing pattern.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build"}
output=${2:-"$build/screenshots"}
tool="$build/tools/screenshot/tervix_screenshot"

if [ ! -x "$tool" ]; then
    echo "no screenshot tool at $tool: build the project first" >&2
    exit 1
fi

mkdir -p "$output"

for scale in 1.0 2.0; do
    xvfb-run -a -s "-screen 0 1920x1200x24" \
        "$tool" --scale "$scale" --demo --output "$output/editor-$scale.png"
done

xvfb-run -a -s "-screen 0 1920x1200x24" \
    "$tool" --scale 1.0 --demo --menu --output "$output/editor-menu-1.0.png"

xvfb-run -a -s "-screen 0 1920x1200x24" \
    "$tool" --scale 1.0 --levels --output "$output/editor-levels-1.0.png"

xvfb-run -a -s "-screen 0 1920x1200x24" \
    "$tool" --scale 1.0 --preset "$build/package/presets/Factory/Trance Gate 16ths.kv" --drums 1.6 \
    --output "$output/editor-audio-1.0.png"
