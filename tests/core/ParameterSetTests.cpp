/*
 * Pins down the eight host parameters of the processor: ids, ranges, defaults, value texts and the
 * curves between normalised and plain values. Two tests build a whole processor and look at its
 * parameters as a host would; the others call createContinuousParameter and the text functions
 * directly, which separates a wrong curve or text from a wrong parameter setup. The last test
 * changes locales that belong to the whole process and has to put them back before it ends.
 */
#include "core/ParameterSet.h"
#include "core/PluginProcessor.h"
#include "support/PlainParameterValue.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>

using namespace korvalith;

namespace
{
struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    const char* defaultText;
};

// Row order matters: row i is compared with host parameter i, so inserting or moving a parameter
// in the processor fails the first test. Limits and defaults are plain values, not normalised
// ones.
const ParameterRow parameterTable[] = {
    { "PatternNumber", "Pattern", 1.0f, 8.0f, 1.0f, "1" },
    { "SequencerRateNum", "Seq Rate Num", 1.0f, 16.0f, 1.0f, "1" },
    { "SequencerRateDenom", "Seq Rate Denom", 1.0f, 32.0f, 16.0f, "16" },
    { "SequencerSwing", "Seq Swing", 20.0f, 80.0f, 50.0f, "50.0 %" },
    { "GateTime", "Gate Time", 0.0f, 100.0f, 100.0f, "100.0 %" },
    { "GateTie", "Gate Tie", 0.0f, 1.0f, 0.0f, "Off" },
    { "GateLag", "Gate Lag", 1.0f, 200.0f, 5.0f, "5.0 ms" },
    { "GateIntensity", "Gate Intensity", 0.0f, 100.0f, 100.0f, "100.0 %" },
};

// Throws when the id is unknown, so a misspelt id ends the test with its name instead of a null
// dereference. The reference belongs to the processor and must not outlive it.
juce::RangedAudioParameter& parameter (KorvalithTemplateAudioProcessor& processor, const juce::String& id)
{
    auto* found = processor.parameters.getParameter (id);
    if (found == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *found;
}
} // namespace

TEST (ParameterSet, HostSeesTheEightParametersInTableOrder)
{
    KorvalithTemplateAudioProcessor processor;
    const auto& hostParameters = processor.getParameters();
    // Fatal, because the loop below indexes eight entries without checking.
    ASSERT_EQ (hostParameters.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        const auto& row = parameterTable[i];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[i]);
        ASSERT_NE (ranged, nullptr) << row.id;
        SCOPED_TRACE (row.id);

        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getLabel(), "");
        EXPECT_EQ (ranged->getVersionHint(), 0);
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().start, row.minimum);
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().end, row.maximum);
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
        EXPECT_EQ (ranged->getCurrentValueAsText(), row.defaultText);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue);
    }

    EXPECT_EQ (processor.parameters.state.getType().toString(), "Parameters");
}

TEST (ParameterSet, HostTextAndClamping)
{
    KorvalithTemplateAudioProcessor processor;

    auto& gateTime = parameter (processor, kParameter_GateTime);
    EXPECT_FLOAT_EQ (gateTime.convertFrom0to1 (gateTime.getValueForText ("75 %")), 75.0f);
    EXPECT_FLOAT_EQ (gateTime.convertFrom0to1 (gateTime.getValueForText ("75")), 75.0f);

    auto& swing = parameter (processor, kParameter_SequencerSwing);
    testsupport::setPlainValue (swing, 10.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (kParameter_SequencerSwing)->load(), 20.0f);
    EXPECT_FLOAT_EQ (swing.convertTo0to1 (20.0f), 0.0f);
    EXPECT_FLOAT_EQ (swing.convertTo0to1 (80.0f), 1.0f);

    auto& lag = parameter (processor, kParameter_GateLag);
    EXPECT_EQ (lag.getText (lag.convertTo0to1 (1.0f), 100), "1.0 ms");
    EXPECT_EQ (lag.getText (lag.convertTo0to1 (120.0f), 100), "120 ms");
    // The lag is mapped cubically, value = 1 + 199 n^3, so 8 ms sits at the cube root of (8 - 1) /
    // 199, about 0.328. Short lags get the finer control: the part up to 50 ms takes about 63 % of
    // the travel.
    EXPECT_NEAR (lag.convertTo0to1 (8.0f), std::cbrt (7.0f / 199.0f), 1.0e-6f);
    EXPECT_NEAR (lag.convertTo0to1 (5.0f), std::cbrt (4.0f / 199.0f), 1.0e-6f);

    auto& denominator = parameter (processor, kParameter_SequencerRateD);
    EXPECT_FLOAT_EQ (denominator.convertFrom0to1 (denominator.getValueForText ("7")), 7.0f);

    auto& tie = parameter (processor, kParameter_GateTie);
    EXPECT_FLOAT_EQ (tie.getValueForText ("On"), 1.0f);
}

struct MappingCase
{
    ParameterMapping mapping;
    float start, end;
    float normalised;
    float value;
};

// Checks each point in both directions. Cubic over 1..200 at 0.5 gives 1 + 199 * 0.125 = 25.875.
// BipolarQuadratic squares the distance from the centre and keeps its sign: over 0..100, 0.75 is
// half way from the centre to the end, so 50 + 0.25 * 50 = 62.5, and 0.25 mirrors it to 37.5.
TEST (ParameterSet, MapAndUnmapEveryMapping)
{
    using M = ParameterMapping;
    const MappingCase cases[] = {
        { M::Linear, 0.0f, 100.0f, 0.25f, 25.0f },
        { M::Linear, 20.0f, 80.0f, 0.5f, 50.0f },
        { M::Quadratic, 0.0f, 100.0f, 0.5f, 25.0f },
        { M::Quadratic, 10.0f, 110.0f, 0.1f, 11.0f },
        { M::Cubic, 1.0f, 200.0f, 0.5f, 25.875f },
        { M::Cubic, 0.0f, 1000.0f, 0.1f, 1.0f },
        { M::BipolarQuadratic, -1.0f, 1.0f, 0.5f, 0.0f },
        { M::BipolarQuadratic, 0.0f, 100.0f, 0.75f, 62.5f },
        { M::BipolarQuadratic, 0.0f, 100.0f, 0.25f, 37.5f },
        { M::BipolarQuadratic, 0.0f, 100.0f, 1.0f, 100.0f },
    };

    for (const auto& c : cases)
    {
        auto parameter = createContinuousParameter (0, "p", "P", { c.start, c.end }, c.start, ParameterUnit::Percent, c.mapping);
        SCOPED_TRACE (testing::Message() << "mapping " << (int) c.mapping << " at " << c.normalised);
        EXPECT_NEAR (parameter->convertFrom0to1 (c.normalised), c.value, 1.0e-4f);
        EXPECT_NEAR (parameter->convertTo0to1 (c.value), c.normalised, 1.0e-5f);

        // Outside the range: map clamps its input, unmap its value.
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().convertFrom0to1 (-0.5f), c.start);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().convertFrom0to1 (1.5f), c.end);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().convertTo0to1 (c.start - 10.0f), 0.0f);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().convertTo0to1 (c.end + 10.0f), 1.0f);
    }

    // A mapping value outside the enumeration chooses the linear pair.
    auto fallback = createContinuousParameter (0, "p", "P", { 0.0f, 10.0f }, 0.0f, ParameterUnit::Percent, static_cast<ParameterMapping> (7));
    // Only the linear curve gives 3 here; the quadratic one would give 0.9 and the cubic one 0.27.
    EXPECT_FLOAT_EQ (fallback->convertFrom0to1 (0.3f), 3.0f);
}

// The switch to whole milliseconds is decided on the unrounded value: 49.96 prints as 50.0 ms, but
// 50 as 50 ms. createTextValue cuts off toward zero, so 3.9 gives 3 and -3.9 gives -3.
TEST (ParameterSet, ValueTexts)
{
    const std::pair<float, const char*> milliseconds[] = {
        { 5.0f, "5.0 ms" },
        { 49.94f, "49.9 ms" },
        { 49.96f, "50.0 ms" },
        { 50.0f, "50 ms" },
        { 120.0f, "120 ms" },
        { 199.96f, "200 ms" },
    };
    for (const auto& [value, text] : milliseconds)
        EXPECT_EQ (createMillisecondValue (value, 2), text) << value;

    EXPECT_EQ (createPercentValue (50.0f, 0), "50.0 %");
    EXPECT_EQ (createPercentValue (100.0f, 0), "100.0 %");
    EXPECT_EQ (createPercentValue (33.333f, 0), "33.3 %");
    EXPECT_EQ (createTextValue (16.0f, 0), "16");
    EXPECT_EQ (createTextValue (3.9f, 0), "3");
    EXPECT_EQ (createTextValue (-3.9f, 0), "-3");
}

namespace
{
struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
};
} // namespace

TEST (ParameterSet, TextsUseADecimalPointWhateverTheLocale)
{
    // A host may run with a locale whose decimal separator is a comma, both in the C library
    // (when such a locale is installed) and in the C++ global locale.
    const auto* previous = std::setlocale (LC_ALL, nullptr);
    // Copied at once, since a later setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string savedCLocale = previous != nullptr ? previous : "C";
    std::setlocale (LC_ALL, "de_DE.UTF-8");
    const auto savedLocale = std::locale::global (std::locale (std::locale::classic(), new CommaDecimal));

    // These checks must stay non-fatal: an ASSERT would return before the restore below and leave
    // the comma locale to later tests.
    EXPECT_EQ (createPercentValue (12.5f, 0), "12.5 %");
    // 7.25 is exact in binary, so the tie goes to the even digit: 7.2, not 7.3.
    EXPECT_EQ (createMillisecondValue (7.25f, 0), "7.2 ms");
    EXPECT_EQ (createMillisecondValue (75.0f, 0), "75 ms");

    // The C++ locale goes first: installing a named global locale also sets the C locale, so the
    // saved C locale has to come last.
    std::locale::global (savedLocale);
    std::setlocale (LC_ALL, savedCLocale.c_str());
}
