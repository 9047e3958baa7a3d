// The plug-in's state as a host stores it, through the VST3 interface: the document, the
// framework's private data behind it, and restoring both in a fresh instance.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace korvalith;
using namespace korvalith::test;

const ParameterChange settings[] = {
    { "PatternNumber", "6" },
    { "SequencerRateNum", "3" },
    { "SequencerRateDenom", "32" },
    { "SequencerSwing", "61.5" },
    { "GateTime", "33" },
    { "GateTie", "on" },
    { "GateLag", "8" },
    { "GateIntensity", "72.25" },
};

std::vector<BankValue> makeEditedBank()
{
    auto bank = makePattern (5, "x.xx.x..xxx.x");
    append (bank, makePattern (0, "x..."));
    bank.push_back ({ gateBankIndex (5, 20), 0.0f });  // beyond the length: kept, not played
    bank.push_back ({ gateBankIndex (5, 2), 0.625f }); // a gate between closed and open
    return bank;
}

/** An instance with every parameter away from its default, edited patterns and bypass on. */
std::unique_ptr<host::HostedPlugin> makeConfiguredPlugin()
{
    auto plugin = loadBuiltPlugin (host::ChannelLayout::stereo);

    if (plugin == nullptr)
        return nullptr;

    plugin->setComponentState (makeBankDocument (makeEditedBank()));

    for (const auto& setting : settings)
    {
        juce::String error;

        if (! plugin->setParameterFromText (setting.first, setting.second, error))
            return nullptr;
    }

    plugin->setBypassed (true);

    // The changes reach the processor with the next block, as in a running host.
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    host::FixedPlayHead stopped;
    plugin->process (block, stopped);
    return plugin;
}

std::uint32_t readLittleEndian32 (const juce::MemoryBlock& data, std::size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (data.getData()) + offset);
}

std::uint64_t readLittleEndian64 (const juce::MemoryBlock& data, std::size_t offset)
{
    return (std::uint64_t) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (data.getData()) + offset);
}

juce::MemoryBlock slice (const juce::MemoryBlock& data, std::size_t start, std::size_t size)
{
    return { static_cast<const char*> (data.getData()) + start, size };
}
} // namespace

TEST (State, ComponentStateIsTheDocumentFollowedByTheFrameworksPrivateData)
{
    auto plugin = makeConfiguredPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto state = plugin->getComponentState();
    ASSERT_GT (state.getSize(), 40u);

    // The document: magic, text length, the XML text, a zero byte.
    EXPECT_EQ (readLittleEndian32 (state, 0), 0x21324356u);
    const auto textLength = (std::size_t) readLittleEndian32 (state, 4);
    ASSERT_LT (8 + textLength + 1, state.getSize());
    EXPECT_EQ (static_cast<const char*> (state.getData())[8 + textLength], 0);

    auto document = juce::parseXML (slice (state, 8, textLength).toString());
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "Korvalith");
    EXPECT_TRUE (document->getStringAttribute ("presetPath").startsWith ("~/"));

    auto* parameters = document->getChildByName ("Parameters");
    ASSERT_NE (parameters, nullptr);
    EXPECT_EQ (parameters->getNumChildElements(), 8);

    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.first);
        auto* param = parameters->getChildByAttribute ("id", setting.first);
        ASSERT_NE (param, nullptr);
        const auto expected = setting.second == "on" ? 1.0 : juce::String (setting.second).getDoubleValue();
        EXPECT_NEAR (param->getDoubleAttribute ("value"), expected, 1.0e-4);
    }

    auto* pattern = document->getChildByName ("Sequencer")->getChildElement (5);
    ASSERT_NE (pattern, nullptr);
    EXPECT_EQ (pattern->getStringAttribute ("length"), "13.0");
    EXPECT_EQ (pattern->getChildByAttribute ("id", "2")->getStringAttribute ("gate"), "0.625");
    EXPECT_EQ (pattern->getChildByAttribute ("id", "3")->getStringAttribute ("gate"), "1.0");
    EXPECT_EQ (pattern->getChildByAttribute ("id", "20")->getStringAttribute ("gate"), "0.0");

    // Then the framework's block: eight zero bytes, its data, its size and the marker.
    const juce::String marker ("JUCEPrivateData");
    const auto markerStart = state.getSize() - (std::size_t) marker.length();
    EXPECT_EQ (slice (state, markerStart, (std::size_t) marker.length()).toString(), marker);

    const auto documentEnd = 8 + textLength + 1;
    EXPECT_EQ (readLittleEndian64 (state, documentEnd), 0u);
    const auto privateSize = readLittleEndian64 (state, markerStart - 8);
    ASSERT_EQ (documentEnd + 8 + privateSize + 8, markerStart);

    const auto privateData = juce::ValueTree::readFromData (static_cast<const char*> (state.getData()) + documentEnd + 8,
                                                            (std::size_t) privateSize);
    EXPECT_TRUE (privateData.hasType ("JUCEPrivateData"));
    EXPECT_TRUE ((bool) privateData.getProperty ("Bypass"));
}

TEST (State, RestoresInAFreshInstance)
{
    auto original = makeConfiguredPlugin();
    ASSERT_NE (original, nullptr);
    const auto hostState = original->getHostState();
    const auto componentState = original->getComponentState();

    // A host restores everything it stored; another keeps only the processor's part.
    auto restored = loadBuiltPlugin (host::ChannelLayout::stereo);
    auto fromComponentOnly = loadBuiltPlugin (host::ChannelLayout::stereo);
    ASSERT_NE (restored, nullptr);
    ASSERT_NE (fromComponentOnly, nullptr);
    restored->setHostState (hostState);
    fromComponentOnly->setComponentState (componentState);

    for (auto* plugin : { restored.get(), fromComponentOnly.get() })
    {
        EXPECT_TRUE (plugin->isBypassed());

        for (const auto& identifier : host::getPluginParameterIDs())
        {
            SCOPED_TRACE (identifier);
            EXPECT_EQ (plugin->findParameter (identifier)->getValue(), original->findParameter (identifier)->getValue());
        }

        // Saved again, the state is the same, byte for byte.
        EXPECT_TRUE (plugin->getComponentState() == componentState);
    }

    // And both play the same: the edited pattern 6 at 3/32, swing, tie, lag and intensity.
    juce::AudioBuffer<float> input (2, 96000);
    host::generateTestSignal (host::TestSignal::noise, 48000.0, input);
    host::TransportSettings playing;
    juce::AudioBuffer<float> fromOriginal, fromRestored;

    original->setBypassed (false);
    restored->setBypassed (false);
    host::renderOffline (*original, input, fromOriginal, playing);
    host::renderOffline (*restored, input, fromRestored, playing);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (fromOriginal.getReadPointer (channel), fromRestored.getReadPointer (channel), (std::size_t) input.getNumSamples() * sizeof (float)),
                   0);

    auto difference = 0.0f;

    for (int i = 0; i < input.getNumSamples(); ++i)
        difference = juce::jmax (difference, std::abs (fromOriginal.getSample (0, i) - input.getSample (0, i)));

    EXPECT_GT (difference, 0.1f) << "the restored settings gate the audio";
}

TEST (State, DamagedOrForeignStateChangesNothing)
{
    auto source = makeConfiguredPlugin();
    ASSERT_NE (source, nullptr);
    const auto good = source->getComponentState();

    auto plugin = loadBuiltPlugin (host::ChannelLayout::stereo);
    ASSERT_NE (plugin, nullptr);
    const auto fresh = plugin->getComponentState();

    // Another maker's document, complete as it is.
    auto foreign = host::readStateDocument (good);
    ASSERT_NE (foreign, nullptr);
    foreign->setTagName ("korvalith");
    plugin->setComponentState (host::makeStateDocument (*foreign));
    EXPECT_TRUE (plugin->getComponentState() == fresh);

    // Every cut of a good state either leaves the instance as it was or, when only the
    // framework's block is cut, applies the whole document; never anything in between.
    const auto freshDocument = host::readStateDocument (fresh)->toString();
    const auto goodDocument = host::readStateDocument (good)->toString();

    for (std::size_t length = 0; length < good.getSize(); length += 13)
    {
        SCOPED_TRACE ((int) length);
        plugin->setComponentState (fresh);
        ASSERT_EQ (host::readStateDocument (plugin->getComponentState())->toString(), freshDocument);

        plugin->setComponentState (slice (good, 0, length));
        const auto after = host::readStateDocument (plugin->getComponentState())->toString();
        EXPECT_TRUE (after == freshDocument || after == goodDocument);
    }
}
