#!/bin/sh
# Runs a test program on a virtual X display of its own, so that the real clicks it makes never
# reach the windows of other tests:
#
#   tests/support/run-on-own-display.sh PROGRAM [ARGUMENT ...]
#
# Without an X server to start, CTest reports the test as skipped (exit code 77).
set -eu

for program in xvfb-run "${TERVIX_XVFB:-Xvfb}"; do
    if ! command -v "$program" >/dev/null 2>&1; then
        echo "Skipped: needs an X display of its own, and $program is not installed"
        exit 77
    fi
done

exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
