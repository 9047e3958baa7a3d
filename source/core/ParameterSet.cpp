/*
 * Builds the plug-in's host parameters: their ranges, the curves between a host's 0..1 position
 * and the real value, and the text shown for a value. addPluginParameters() is the entry point; it
 * takes ranges and defaults from ParameterTable and passes them to the create functions, which
 * give a finished parameter to the state tree. A continuous parameter holds a pair of curve
 * functions that undo each other inside the range, so a value stored by the host comes back at the
 * same position. The functions keep no state, and the parameters must be added before the tree
 * receives its state.
 */
#include "ParameterSet.h"

#include "ExactlyEqual.h"
#include "ParameterLimits.h"
#include "ProductConstants.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace korvalith
{
namespace
{
    /** Position of a value in the range, 0..1, with values outside clamped. */
    float normalisedPosition (float rangeStart, float rangeEnd, float value)
    {
        // The negated test also catches NaN, which compares false with everything and so lands at
        // the start of the range.
        if (! (value >= rangeStart))
            return 0.0f;

        // rangeEnd has to lie above rangeStart, since their difference is the divisor. Only the
        // upper end needs clamping here: with 1..200, a value of 250 gives 199 / 199 = 1.
        return (std::min (value, rangeEnd) - rangeStart) / (rangeEnd - rangeStart);
    }

    /** The value with one digit after the point, rounded; never the locale's separator. */
    juce::String withOneDecimal (float value)
    {
        std::ostringstream stream;
        // A new stream takes the global locale, which a host may have set to a decimal comma; the
        // classic one always writes a point.
        stream.imbue (std::locale::classic());
        stream << std::fixed << std::setprecision (1) << (double) value;
        return juce::String (stream.str());
    }

    using RemapFunction = std::function<float (float, float, float)>;

    // The first function turns a 0..1 position into a value, the second turns a value back.
    // createContinuousParameter() hands them to the range in that order; swapped, both directions
    // would be wrong.
    std::pair<RemapFunction, RemapFunction> mapFunctionsFor (ParameterMapping mapping)
    {
        switch (mapping)
        {
            case ParameterMapping::Quadratic:
                return { korvalithQuadraticMapFunction, korvalithQuadraticUnMapFunction };
            case ParameterMapping::BipolarQuadratic:
                return { korvalithBipolarQuadraticMapFunction, korvalithBipolarQuadraticUnMapFunction };
            case ParameterMapping::Cubic:
                return { korvalithCubicMapFunction, korvalithCubicUnMapFunction };
            // Shares its branch with default, so a mapping outside the listed ones still yields
            // two callable functions rather than empty ones.
            case ParameterMapping::Linear:
            default:
                return { korvalithLinearMapFunction, korvalithLinearUnMapFunction };
        }
    }
} // namespace

//==============================================================================
float korvalithLinearMapFunction (float rangeStart, float rangeEnd, float normalised)
{
    return rangeStart + juce::jlimit (0.0f, 1.0f, normalised) * (rangeEnd - rangeStart);
}

float korvalithLinearUnMapFunction (float rangeStart, float rangeEnd, float value)
{
    return normalisedPosition (rangeStart, rangeEnd, value);
}

float korvalithQuadraticMapFunction (float rangeStart, float rangeEnd, float normalised)
{
    // A square is never negative, so only the upper bound is applied. Position 0.5 gives a quarter
    // of the range, leaving finer control near its start.
    return rangeStart + std::min (normalised * normalised, 1.0f) * (rangeEnd - rangeStart);
}

float korvalithQuadraticUnMapFunction (float rangeStart, float rangeEnd, float value)
{
    return std::sqrt (normalisedPosition (rangeStart, rangeEnd, value));
}

float korvalithCubicMapFunction (float rangeStart, float rangeEnd, float normalised)
{
    // A cube keeps its sign, so both bounds are needed here, unlike in the quadratic curve.
    return rangeStart + juce::jlimit (0.0f, 1.0f, normalised * normalised * normalised) * (rangeEnd - rangeStart);
}

float korvalithCubicUnMapFunction (float rangeStart, float rangeEnd, float value)
{
    return std::cbrt (normalisedPosition (rangeStart, rangeEnd, value));
}

float korvalithBipolarQuadraticMapFunction (float rangeStart, float rangeEnd, float normalised)
{
    // Moves the position to -1..1 around the centre. Squaring loses the sign, so it is put back
    // separately: 0.75 gives y = 0.5, then 0.5 x (0.25 + 1) = 0.625 of the range, and 0.25 mirrors
    // it at 0.375.
    const auto y = 2.0f * normalised - 1.0f;
    const auto sign = normalised < 0.5f ? -1.0f : 1.0f;
    return rangeStart + (rangeEnd - rangeStart) * 0.5f * (sign * std::min (y * y, 1.0f) + 1.0f);
}

float korvalithBipolarQuadraticUnMapFunction (float rangeStart, float rangeEnd, float value)
{
    const auto m = normalisedPosition (rangeStart, rangeEnd, value);
    const auto sign = m < 0.5f ? -1.0f : 1.0f;
    // The absolute value keeps the root real in the lower half. For m = 0.625 the root of 0.25 is
    // 0.5, and 0.5 x (0.5 + 1) returns position 0.75.
    return 0.5f * (sign * std::sqrt (std::abs (2.0f * m - 1.0f)) + 1.0f);
}

//==============================================================================
juce::String createTextValue (float value, int)
{
    return juce::String ((int) value);
}

juce::String createPercentValue (float value, int)
{
    return withOneDecimal (value) + " %";
}

juce::String createMillisecondValue (float value, int)
{
    auto text = withOneDecimal (value);

    // From 50 upwards the point and its digit are cut off, not rounded: 120.7 reads "120 ms". The
    // test looks at the value, not the text, so 49.96 still reads "50.0 ms".
    if (value >= 50.0f)
        text = text.dropLastCharacters (2);

    return text + " ms";
}

//==============================================================================
std::unique_ptr<juce::AudioParameterInt> createIntegerParameter (int versionHint,
                                                                 juce::String parameterID,
                                                                 juce::String name,
                                                                 juce::Range<int> range,
                                                                 int defaultValue,
                                                                 ParameterUnit)
{
    // The lambda adapts the int callback to the float text function. Both ends of the range can be
    // selected.
    auto attributes = juce::AudioParameterIntAttributes()
                          .withLabel ({})
                          .withStringFromValueFunction ([] (int value, int maximumLength)
                                                        { return createTextValue ((float) value, maximumLength); });

    return std::make_unique<juce::AudioParameterInt> (juce::ParameterID { parameterID, versionHint },
                                                      name,
                                                      range.getStart(),
                                                      range.getEnd(),
                                                      defaultValue,
                                                      attributes);
}

std::unique_ptr<juce::AudioParameterFloat> createContinuousParameter (int versionHint,
                                                                      juce::String parameterID,
                                                                      juce::String name,
                                                                      juce::Range<float> range,
                                                                      float defaultValue,
                                                                      ParameterUnit unit,
                                                                      ParameterMapping mapping)
{
    auto functions = mapFunctionsFor (mapping);
    juce::NormalisableRange<float> normalisableRange (range.getStart(),
                                                      range.getEnd(),
                                                      functions.first,
                                                      functions.second);

    // Units other than Millisecond get the percent text. Both functions append their unit, so the
    // label stays empty; otherwise a host that shows the label would print the unit twice.
    auto textFunction = unit == ParameterUnit::Millisecond ? createMillisecondValue : createPercentValue;

    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel ({})
                          .withStringFromValueFunction ([textFunction] (float value, int maximumLength)
                                                        { return textFunction (value, maximumLength); });

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { parameterID, versionHint },
                                                        name,
                                                        normalisableRange,
                                                        defaultValue,
                                                        attributes);
}

// Call once per tree. The order of the calls is the order in which hosts see the parameters.
void addPluginParameters (juce::AudioProcessorValueTreeState& parameters)
{
    using Unit = ParameterUnit;
    using Mapping = ParameterMapping;
    namespace Table = ParameterTable;

    const auto whole = [] (const ParameterLimits& limits)
    { return juce::Range<int> ((int) limits.minimum, (int) limits.maximum); };

    const auto continuous = [] (const ParameterLimits& limits)
    { return juce::Range<float> (limits.minimum, limits.maximum); };

    parameters.createAndAddParameter (createIntegerParameter (0, kParameter_PatternNumber, "Pattern", whole (Table::patternNumber), (int) Table::patternNumber.defaultValue, Unit::Percent));
    parameters.createAndAddParameter (createIntegerParameter (0, kParameter_SequencerRateN, "Seq Rate Num", whole (Table::rateNumerator), (int) Table::rateNumerator.defaultValue, Unit::Percent));
    parameters.createAndAddParameter (createIntegerParameter (0, kParameter_SequencerRateD, "Seq Rate Denom", whole (Table::rateDenominator), (int) Table::rateDenominator.defaultValue, Unit::Percent));
    parameters.createAndAddParameter (createContinuousParameter (0, kParameter_SequencerSwing, "Seq Swing", continuous (Table::swing), Table::swing.defaultValue, Unit::Percent, Mapping::Linear));
    parameters.createAndAddParameter (createContinuousParameter (0, kParameter_GateTime, "Gate Time", continuous (Table::gateTime), Table::gateTime.defaultValue, Unit::Percent, Mapping::Linear));
    // A non-zero default means on, the same test the engine applies to the raw tie value.
    parameters.createAndAddParameter (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { kParameter_GateTie, 0 }, "Gate Tie", ! exactlyEqual (Table::gateTie.defaultValue, 0.0f)));
    // The cubic curve spreads out short lags: the middle position gives 1 + 0.125 x 199 = 25.875
    // ms, and the default of 5 ms sits near position 0.27.
    parameters.createAndAddParameter (createContinuousParameter (0, kParameter_GateLag, "Gate Lag", continuous (Table::gateLag), Table::gateLag.defaultValue, Unit::Millisecond, Mapping::Cubic));
    parameters.createAndAddParameter (createContinuousParameter (0, kParameter_GateIntensity, "Gate Intensity", continuous (Table::gateIntensity), Table::gateIntensity.defaultValue, Unit::Percent, Mapping::Linear));

    // Must stay last: the tree expects its parameters to exist before it is given a valid state.
    parameters.state = juce::ValueTree (kParameterTreeType);
}
} // namespace korvalith
