#!/bin/sh
# Checks the editor as a host opens it: the screenshot tool loads the built VST3 bundle, the
# window must open at the stored scale, and a real click on the menu button must show the menu.
#
#   tools/screenshot/check-through-vst3.sh PATH/TO/tervix_screenshot
#
# Runs on a virtual X display of its own, large enough for the largest window, so that the
# real clicks it makes never reach the windows of other tests.
set -eu

tool=$1

if [ -z "${TERVIX_CHECK_DISPLAY:-}" ]; then
    # Without an X server to start, CTest reports the check as skipped (exit code 77).
    for program in xvfb-run "${TERVIX_XVFB:-Xvfb}"; do
        if ! command -v "$program" >/dev/null 2>&1; then
            echo "Skipped: needs an X display of its own, and $program is not installed"
            exit 77
        fi
    done
    TERVIX_CHECK_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1920x1200x24" sh "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

"$tool" --scale 2.0 --demo --output "$work/large.png" >/dev/null
size=$(identify -format '%wx%h' "$work/large.png")
[ "$size" = "1680x852" ] || fail "window at scale 2.0 is $size, not 1680x852"

"$tool" --scale 0.8 --output "$work/small.png" >/dev/null
size=$(identify -format '%wx%h' "$work/small.png")
[ "$size" = "672x340" ] || fail "window at scale 0.8 is $size, not 672x340"

# A point inside the menu's panel, just above the control row's captions.
"$tool" --scale 1.0 --output "$work/closed.png" >/dev/null
"$tool" --scale 1.0 --menu --output "$work/open.png" >/dev/null
closed=$(convert "$work/closed.png" -format '%[hex:p{400,366}]' info:)
open=$(convert "$work/open.png" -format '%[hex:p{400,366}]' info:)
[ "$closed" = "272727" ] || fail "background at the menu's place is $closed, not 272727"
[ "$open" = "2F2F2F" ] || fail "menu panel is $open, not 2F2F2F"

echo "editor through the VST3 bundle: every check passed"
