#!/usr/bin/env python3
"""Compares where two renders of a constant level open their gates (see tools/try-in-hosts.sh).

    grid_check.py REFERENCE.wav OTHER.wav --tolerance SAMPLES

A gate opening is the first sample of each rise above half the input level (the level is the
loudest sample of the reference), the first rise of a render left out. Both files must open the same number of times, each opening
of OTHER within SAMPLES of the reference's. Prints the largest difference; exits 1 on a mismatch.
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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("reference")
    parser.add_argument("other")
    parser.add_argument("--tolerance", type=int, required=True, help="samples")
    parser.add_argument("--minimum", type=int, default=8, help="openings the reference must have")
    args = parser.parse_args()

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
