#pragma once

#include <juce_core/juce_core.h>

namespace korvalith::fuzz
{
/** The inputs a replay program is given on its command line: each argument that is a file, and
    every file below each argument that is a folder (relative paths from the working folder),
    sorted by path within each argument so a replay always runs in the same order.
*/
juce::Array<juce::File> corpusFiles (int argc, const char* const argv[], int firstArgument = 1);
} // namespace korvalith::fuzz
