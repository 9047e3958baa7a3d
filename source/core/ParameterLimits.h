#pragma once

#include "PatternBank.h"

namespace korvalith
{
/** Range and default of a parameter, in the parameter's own units. */
struct ParameterLimits
{
    float minimum;
    float maximum;
    float defaultValue;
};

/** The plug-in's parameter table: the one statement of each parameter's range and default,
    used by the host parameters and by the engine that brings raw values into range.
*/
namespace ParameterTable
{
    inline constexpr ParameterLimits patternNumber { 1.0f, (float) kNumPatterns, 1.0f };
    inline constexpr ParameterLimits rateNumerator { 1.0f, 16.0f, 1.0f };
    inline constexpr ParameterLimits rateDenominator { 1.0f, 32.0f, 16.0f };
    inline constexpr ParameterLimits swing { 20.0f, 80.0f, 50.0f };          // percent
    inline constexpr ParameterLimits gateTime { 0.0f, 100.0f, 100.0f };      // percent
    inline constexpr ParameterLimits gateTie { 0.0f, 1.0f, 0.0f };           // off or on
    inline constexpr ParameterLimits gateLag { 1.0f, 200.0f, 5.0f };         // milliseconds
    inline constexpr ParameterLimits gateIntensity { 0.0f, 100.0f, 100.0f }; // percent
} // namespace ParameterTable
} // namespace korvalith
