#pragma once

#include <juce_core/juce_core.h>

namespace korvalith::host
{
/** Reads a pattern text, one step after another, 1 to 32 steps:

    - "x" (or "X", "1") an open step, at 100 %;
    - "." (or "-", "0") a closed step;
    - a digit "2" to "9" a step at that many tens of percent (20 to 90 %);
    - "[N]" a step at N %, N a whole number from 0 to 100 (e.g. "[5]", "[10]", "[45]").

    ("1" and "0" keep the meaning they always had, open and closed.) Each step's gate is its level
    as a fraction, 0 to 1. Returns false with a message for anything else.
*/
bool parsePatternSteps (const juce::String& steps, juce::Array<double>& gates, juce::String& error);
} // namespace korvalith::host
