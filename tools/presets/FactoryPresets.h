#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace korvalith::factory
{
/** One pattern of a factory preset: a step text as the render tool reads it ("x" open, "."
    closed, "2" to "9" 20 to 90 %, "[N]" N %) whose number of steps is the pattern's length.
*/
using PatternSteps = const char*;

/** A factory preset: its file name (without extension), its parameter values and up to eight
    patterns. Patterns not given stay as a fresh instance has them (all 32 steps open).
*/
struct FactoryPreset
{
    const char* name;
    int rateNumerator = 1;
    int rateDenominator = 16;
    float swing = 50.0f;
    float gateTime = 100.0f;
    bool tie = false;
    float lagMs = 5.0f;
    float intensity = 100.0f;
    std::vector<PatternSteps> patterns;
};

/** The factory bank, "Default" (the start state) first. */
const std::vector<FactoryPreset>& factoryPresets();
} // namespace korvalith::factory
