// The plug-in instantiated from its built bundle through the framework's own VST3 hosting, as a
// host built on the framework would: description, parameters, layouts, one processed block.

#include "HostTestSupport.h"

#include "support/FrameworkVersion.h"

#include <gtest/gtest.h>

namespace
{
using namespace korvalith::host;
using korvalith::test::loadBuiltPlugin;

// What a fresh instance must report for one parameter, with the default both as the normalised
// value from 0 to 1 and as the text shown for it.
struct ExpectedParameter
{
    const char* identifier;
    const char* name;
    float defaultNormalised;
    const char* defaultText;
};

// The order matters, since entry i is checked against the plug-in's parameter i. The normalised
// defaults follow from the ranges: denominator 16 is 15 of the 31 intervals above 1, swing 50 is
// midway between 20 and 80, and a lag of 5 ms is the cube root of (5 - 1) / 199, about 0.272.
const ExpectedParameter expectedParameters[] = {
    { "PatternNumber", "Pattern", 0.0f, "1" },
    { "SequencerRateNum", "Seq Rate Num", 0.0f, "1" },
    { "SequencerRateDenom", "Seq Rate Denom", 15.0f / 31.0f, "16" },
    { "SequencerSwing", "Seq Swing", 0.5f, "50.0 %" },
    { "GateTime", "Gate Time", 1.0f, "100.0 %" },
    { "GateTie", "Gate Tie", 0.0f, "Off" },
    { "GateLag", "Gate Lag", std::cbrt (4.0f / 199.0f), "5.0 ms" },
    { "GateIntensity", "Gate Intensity", 1.0f, "100.0 %" },
};
} // namespace

// Other tests take version-dependent expectations from that table, so an unknown framework version
// is reported here by number.
TEST (FrameworkVersion, IsOneWhoseFactsTheTestsKnow)
{
    EXPECT_NE (testsupport::framework::find (JUCE_VERSION), nullptr)
        << "built with JUCE " << JUCE_MAJOR_VERSION << "." << JUCE_MINOR_VERSION << "." << JUCE_BUILDNUMBER
        << ", which tests/support/FrameworkVersion.h does not describe";
}

// Collects the description twice, once by scanning the bundle and once from a loaded instance, and
// holds both to the same expectations.
TEST (HostedPlugin, DescribesItselfToTheFrameworksVst3Hosting)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, testsupport::vst3BundlePath());

    ASSERT_EQ (types.size(), 1);
    const auto& scanned = *types[0];

    // What the scan reports and what an instance reports of itself agree on every version,
    // except the channels, which only an instance knows on newer ones.
    auto plugin = loadBuiltPlugin (ChannelLayout::stereo);
    ASSERT_NE (plugin, nullptr);
    const auto instance = plugin->getInstance().getPluginDescription();

    // For the scanned description the identifier is compared with itself. The pass over the
    // instance is the one that shows both routes yield the same identifier.
    for (const auto* description : { &scanned, &instance })
    {
        SCOPED_TRACE (description == &scanned ? "scanned" : "instance");
        EXPECT_EQ (description->name, "Tervix v3");
        EXPECT_EQ (description->manufacturerName, "Korvalith");
        EXPECT_EQ (description->version, "3.1.2");
        EXPECT_EQ (description->pluginFormatName, "VST3");
        EXPECT_TRUE (description->category.contains ("Fx")) << description->category;
        EXPECT_FALSE (description->isInstrument);
        EXPECT_EQ (description->uniqueId, scanned.uniqueId);
    }

    EXPECT_EQ (instance.numInputChannels, 2);
    EXPECT_EQ (instance.numOutputChannels, 2);
    EXPECT_EQ (scanned.numInputChannels, testsupport::framework::facts().describedChannels);
    EXPECT_EQ (scanned.numOutputChannels, testsupport::framework::facts().describedChannels);
}

// Checks the parameters by position as well as by identifier, so reordering them in the plug-in
// fails here even if names and defaults stay the same.
TEST (HostedPlugin, ListsItsEightParametersAndTheFrameworksBypass)
{
    auto plugin = loadBuiltPlugin (ChannelLayout::stereo);
    ASSERT_NE (plugin, nullptr);

    const auto& parameters = plugin->getInstance().getParameters();
    // Stops the test on a wrong count, because the code below indexes up to 8.
    ASSERT_EQ (parameters.size(), 9);

    for (int i = 0; i < 8; ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.identifier);
        auto* parameter = parameters[i];

        EXPECT_EQ (parameter->getName (64), expected.name);
        // Looking up by identifier must give the very object found at this position, not just one
        // with equal values.
        EXPECT_EQ (plugin->findParameter (expected.identifier), parameter);
        EXPECT_NEAR (parameter->getDefaultValue(), expected.defaultNormalised, 1.0e-6f);
        // Nothing has been changed yet, so the current value still has to be the default. The
        // tolerance absorbs rounding in fractions such as 15 / 31.
        EXPECT_NEAR (parameter->getValue(), expected.defaultNormalised, 1.0e-6f);
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 64), expected.defaultText);
        EXPECT_TRUE (parameter->isAutomatable());
    }

    // The bypass comes last and is reached through the framework's own accessor. Lookup by
    // identifier must not find it, which is also why the next test expects "Bypass" to be refused
    // as a text change.
    auto* bypass = parameters[8];
    EXPECT_EQ (bypass->getName (64), "Bypass");
    EXPECT_EQ (plugin->getInstance().getBypassParameter(), bypass);
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
    EXPECT_EQ (plugin->findParameter ("Bypass"), nullptr);
}

// All cases run in order on one instance, so an accepted value stays set until a later row changes
// the same parameter.
TEST (HostedPlugin, ParametersTakeValuesInTheirOwnUnits)
{
    auto plugin = loadBuiltPlugin (ChannelLayout::stereo);
    ASSERT_NE (plugin, nullptr);

    struct Case
    {
        const char* identifier;
        const char* text;
        bool accepted;
        // Null in refused rows, where it is not read.
        const char* shownAfterwards; // the parameter's text once accepted
    };

    // The unit may be left out, but a wrong one is refused. Values outside the range are refused
    // too, not clamped: 100.5 does not become 100. "1e400" is too large even for a double, and
    // "4O" ends in a letter, so a parser that stopped after the 4 would be caught.
    const Case cases[] = {
        { "GateTime", "75 %", true, "75.0 %" },
        { "GateTime", "75", true, "75.0 %" },
        { "GateTime", "75 ms", false, nullptr },
        { "GateLag", "8ms", true, "8.0 ms" },
        { "GateTime", "100.5", false, nullptr },
        { "SequencerSwing", "10", false, nullptr }, // below 20 %
        { "SequencerSwing", "80", true, "80.0 %" },
        { "GateLag", "120", true, "120 ms" },
        { "GateLag", "0.5", false, nullptr },
        { "GateLag", "1e400", false, nullptr },
        { "PatternNumber", "3", true, "3" },
        { "PatternNumber", "2.5", false, nullptr },
        { "PatternNumber", "9", false, nullptr },
        { "SequencerRateDenom", "32", true, "32" },
        { "GateTie", "on", true, "On" },
        { "GateTie", "maybe", false, nullptr },
        { "GateIntensity", "", false, nullptr },
        { "GateIntensity", "4O", false, nullptr },
        { "Gatetime", "50", false, nullptr }, // identifiers are case-sensitive
        { "Bypass", "1", false, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.identifier) + "=" + c.text);
        // Fresh for each case, so a message left by an earlier refusal cannot satisfy the check
        // for a non-empty error.
        juce::String error;
        EXPECT_EQ (plugin->setParameterFromText (c.identifier, c.text, error), c.accepted) << error;

        if (c.accepted)
        {
            auto* parameter = plugin->findParameter (c.identifier);
            ASSERT_NE (parameter, nullptr);
            EXPECT_EQ (parameter->getText (parameter->getValue(), 64), c.shownAfterwards);
        }
        else
        {
            EXPECT_TRUE (error.isNotEmpty());
        }
    }

    // The plug-in's own text parsing, as a host's parameter field uses it.
    auto* gateTime = plugin->findParameter ("GateTime");
    // Goes from text to normalised value and back without setting the parameter.
    EXPECT_EQ (gateTime->getText (gateTime->getValueForText ("75 %"), 64), "75.0 %");
    EXPECT_NEAR (gateTime->getValueForText ("75 %"), 0.75f, 1.0e-6f);

    // 8 ms on the cubic lag range sits at the cube root of 7/199.
    juce::String error;
    // The lag range starts at 1 ms and spans 199, so 8 ms gives (8 - 1) / 199, whose cube root is
    // about 0.328.
    ASSERT_TRUE (plugin->setParameterFromText ("GateLag", "8", error));
    EXPECT_NEAR (plugin->findParameter ("GateLag")->getValue(), std::cbrt (7.0f / 199.0f), 1.0e-6f);
}

// The accepted layouts are shown by loading an instance in each, the refused ones by asking a
// single stereo instance.
TEST (HostedPlugin, AcceptsExactlyTheThreeLayouts)
{
    for (auto layout : { ChannelLayout::mono, ChannelLayout::monoToStereo, ChannelLayout::stereo })
    {
        SCOPED_TRACE (getLayoutName (layout));
        auto plugin = loadBuiltPlugin (layout);
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (plugin->getInstance().getTotalNumInputChannels(), getNumInputChannels (layout));
        EXPECT_EQ (plugin->getInstance().getTotalNumOutputChannels(), getNumOutputChannels (layout));
    }

    auto plugin = loadBuiltPlugin (ChannelLayout::stereo);
    ASSERT_NE (plugin, nullptr);
    auto& instance = plugin->getInstance();
    // VST3 negotiates bus arrangements only while the component is inactive, so the instance
    // leaves processing before it is asked about other layouts.
    instance.releaseResources();

    juce::AudioProcessor::BusesLayout stereoToMono;
    stereoToMono.inputBuses.add (juce::AudioChannelSet::stereo());
    stereoToMono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_FALSE (instance.checkBusesLayoutSupported (stereoToMono));

    // Six channels on both sides: equal input and output counts alone must not be enough to be
    // accepted.
    juce::AudioProcessor::BusesLayout surround;
    surround.inputBuses.add (juce::AudioChannelSet::create5point1());
    surround.outputBuses.add (juce::AudioChannelSet::create5point1());
    EXPECT_FALSE (instance.checkBusesLayoutSupported (surround));
}

// The comparison is exact, so the gain has to be 1 from the very first sample. The default lag of
// 5 ms is 240 samples at 48 kHz, so a gate that faded in from silence would fail within this
// block.
TEST (HostedPlugin, ProcessesABlockAndPassesAudioWithAllStepsOpen)
{
    auto plugin = loadBuiltPlugin (ChannelLayout::stereo);
    ASSERT_NE (plugin, nullptr);

    juce::AudioBuffer<float> input (2, 512);
    generateTestSignal (TestSignal::noise, 48000.0, input);
    // Processing overwrites its buffer, so the block is a copy and the input stays intact for the
    // comparison.
    juce::AudioBuffer<float> block (input);

    // At 120 BPM and 48 kHz a sixteenth note lasts 6000 samples, so the 512 samples from position
    // 0 stay inside the first step.
    FixedPlayHead playHead;
    playHead.position.setIsPlaying (true);
    playHead.position.setBpm (120.0);
    playHead.position.setPpqPosition (0.0);
    playHead.position.setTimeInSamples (0);
    plugin->process (block, playHead);

    // A fresh instance has every step of every pattern on, gate time and intensity at 100 %.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < block.getNumSamples(); ++i)
            ASSERT_EQ (block.getSample (channel, i), input.getSample (channel, i)) << channel << ", " << i;
}
