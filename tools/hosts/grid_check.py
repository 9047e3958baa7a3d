#!/usr/bin/env python3
"""Where renders of a constant level open their gates (see tools/try-in-hosts.sh).

    grid_check.py REFERENCE.wav OTHER.wav --tolerance SAMPLES
    grid_check.py RENDER.wav --step SAMPLES --start SAMPLE --tolerance SAMPLES

The first form compares two renders: a gate opening is the first sample of each rise above half
the input level (the level is the loudest sample of the reference), the first rise of a render
left out. Both files must open the same number of times, each opening of OTHER within SAMPLES of
the reference's.

The second form holds one render against the step grid: the render is the session from sample
START on, and steps start on the multiples of STEP from the session start. A gate opening is the
end of a silent run (the first sample above a thousandth of the level after at least 100 below
it); every one after the first must lie within SAMPLES of a step start.

Both print the largest difference and exit 1 on a mismatch.
"""

import argparse
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from host_trials import read_wav  # noqa: E402


def openings(samples, threshold):
    """Rises above the threshold after the first time the render is above it: whether the gate
    is open when the export starts, or still gliding open, depends on what the instance did
    while the transport stood, not on the grid."""
    first = next((i for i, v in enumerate(samples) if abs(v) >= threshold), len(samples))
    return [i for i in range(first + 1, len(samples)) if abs(samples[i - 1]) < threshold <= abs(samples[i])]


# Samples below the threshold before a rise that counts as an opening: a closing gate's tail
# crosses a low threshold more than once in the export's dither.
SILENT_RUN = 100


def check_against_grid(args):
    _, render = read_wav(args.reference)
    samples = render[0]
    level = max(abs(v) for v in samples)
    name = pathlib.Path(args.reference).name
    if level <= 0:
        sys.exit("FAIL: %s is silent" % name)
    threshold = 1e-3 * level
    found = [i for i in openings(samples, threshold)
             if i >= SILENT_RUN and all(abs(v) < threshold for v in samples[i - SILENT_RUN:i])]
    if len(found) < args.minimum:
        sys.exit("FAIL: %s: only %d gate openings" % (name, len(found)))
    # Signed distance of each opening (its first sample above the threshold) from the nearest
    # step start, in samples of the session.
    offsets = []
    for index in found:
        position = args.start + index
        nearest = round(position / args.step) * args.step
        offsets.append(position - nearest)
    worst = max(offsets, key=abs)
    print("%s: %d gate openings, largest distance from the step grid %+d samples (first %+d)"
          % (name, len(found), worst, offsets[0]))
    if abs(worst) > args.tolerance:
        sys.exit("FAIL: %s: an opening is %+d samples off the grid (at most %d)" % (name, worst, args.tolerance))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("reference")
    parser.add_argument("other", nargs="?")
    parser.add_argument("--tolerance", type=int, required=True, help="samples")
    parser.add_argument("--minimum", type=int, default=8, help="openings the reference must have")
    parser.add_argument("--step", type=int, help="samples per step (the grid form)")
    parser.add_argument("--start", type=int, default=0, help="the render's first sample in the session")
    args = parser.parse_args()

    if args.step is not None:
        check_against_grid(args)
        return
    if args.other is None:
        parser.error("give OTHER.wav, or --step for the grid form")

    _, reference = read_wav(args.reference)
    _, other = read_wav(args.other)
    threshold = 0.5 * max(abs(v) for v in reference[0])
    expected = openings(reference[0], threshold)
    actual = openings(other[0], threshold)
    names = "%s vs %s" % (pathlib.Path(args.other).name, pathlib.Path(args.reference).name)

    if len(expected) < args.minimum:
        sys.exit("FAIL: %s: the reference opens only %d times" % (names, len(expected)))
    if len(actual) != len(expected):
        sys.exit("FAIL: %s: %d openings, the reference has %d (first ones %s vs %s)"
                 % (names, len(actual), len(expected), actual[:4], expected[:4]))
    worst = max(abs(a - e) for a, e in zip(actual, expected))
    print("%s: %d gate openings, largest difference %d samples (first at %d vs %d)"
          % (names, len(expected), worst, actual[0], expected[0]))
    if worst > args.tolerance:
        sys.exit("FAIL: %s: an opening is %d samples away (at most %d)" % (names, worst, args.tolerance))


if __name__ == "__main__":
    main()
