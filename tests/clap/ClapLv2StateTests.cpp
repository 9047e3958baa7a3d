// State between the LV2 and the CLAP edition: the document one edition saves loads into the
// other exactly. Built into the LV2 test program (tests/lv2), whose LV2 host it uses beside the
// CLAP host.

#include "ClapTestHost.h"
#include "Lv2TestHost.h"
#include "support/PlainParameterValue.h"

#include "core/PluginProcessor.h"
#include "support/BuiltBundles.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

using namespace korvalith;

namespace
{
const std::string pluginUri = TERVIX_LV2_URI;

// The key is a number this host's URID map gives to the plug-in's URI plus ":StateString", so it
// has to be looked up through the same host that saves or restores the state.
LV2_URID stateKey (Lv2TestHost& host)
{
    return host.map ((pluginUri + ":StateString").c_str());
}

// Takes the document back out of a saved LV2 state by decoding the text stored under stateKey; a
// state without that property gives an empty vector.
std::vector<std::uint8_t> documentIn (Lv2TestHost& host, const Lv2TestHost::State& state)
{
    const auto found = state.find (stateKey (host));

    if (found == state.end())
        return {};

    juce::MemoryBlock document;
    // No length is passed, so the text is read up to its terminating null, which the stored value
    // must therefore include.
    document.fromBase64Encoding (juce::String::fromUTF8 (found->second.data.data()));
    const auto* bytes = static_cast<const std::uint8_t*> (document.getData());
    return { bytes, bytes + document.getSize() };
}

// The reverse of documentIn: wraps raw document bytes as the single text property that an LV2
// instance is given to restore.
Lv2TestHost::State stateHolding (Lv2TestHost& host, const std::vector<std::uint8_t>& document)
{
    Lv2TestHost::State state;
    const auto text = juce::MemoryBlock (document.data(), document.size()).toBase64Encoding();
    auto& value = state[stateKey (host)];
    // getNumBytesAsUTF8 leaves out the terminating null; the + 1 copies it too, as an LV2 string
    // atom counts it in its size.
    value.data.assign (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8() + 1);
    value.type = host.map (LV2_ATOM__String);
    value.flags = 0;
    return state;
}

/** A document with changed patterns, parameters away from their defaults and a preset path. */
std::vector<std::uint8_t> makeDocument()
{
    KorvalithTemplateAudioProcessor processor;
    const auto set = [&] (const juce::String& id, float value)
    { testsupport::setPlainValue (processor.parameters, id, value); };
    set (kParameter_PatternNumber, 4.0f);
    set (kParameter_GateTime, 35.0f);
    set (kParameter_GateTie, 1.0f);
    set (kParameter_SequencerRateD, 8.0f);
    processor.patternBank[(size_t) lengthIndex (3)].store (9.0f);
    // Every third step from 0 (0, 3, 6 and so on) gets gate 0 and the others 1, so a shifted or
    // lost step would show in the comparison.
    for (int s = 0; s < kNumSteps; ++s)
        processor.patternBank[(size_t) gateIndex (3, s)].store (s % 3 == 0 ? 0.0f : 1.0f);
    processor.presetManager.setCurrentPresetPath ("/home/musician/.local/share/Korvalith/Tervix v3/Presets/User/Shuffle.kv");

    juce::MemoryBlock document;
    processor.getStateInformation (document);
    const auto* bytes = static_cast<const std::uint8_t*> (document.getData());
    return { bytes, bytes + document.getSize() };
}
} // namespace

TEST (ClapAndLv2Editions, StateSavedByOneLoadsIntoTheOtherExactly)
{
    const auto document = makeDocument();
    // The comparisons below would also hold for a document that lacked the preset path, so its
    // presence is checked first.
    ASSERT_NE (std::string (document.begin(), document.end()).find ("presetPath=\"/home/musician/.local/share/Korvalith/Tervix v3/Presets/User/Shuffle.kv\""), std::string::npos);
    Lv2TestHost host { testsupport::lv2BundlePath(), pluginUri };
    korvalith::test::ClapModule module (TERVIX_CLAP_MODULE);
    ASSERT_TRUE (module.isValid()) << module.getError();

    // LV2 to CLAP.
    Lv2TestHost::Instance lv2 (host, 48000.0, 512);
    ASSERT_TRUE (lv2.isValid());
    ASSERT_TRUE (lv2.restoreState (stateHolding (host, document)));
    const auto fromLv2 = documentIn (host, lv2.saveState());
    ASSERT_EQ (fromLv2, document);

    korvalith::test::ClapInstance clap (module);
    ASSERT_TRUE (clap.loadState (fromLv2));
    std::vector<std::uint8_t> fromClap;
    ASSERT_TRUE (clap.saveState (fromClap));
    EXPECT_EQ (fromClap, document);

    // CLAP to a fresh LV2 instance.
    Lv2TestHost::Instance fresh (host, 48000.0, 512);
    ASSERT_TRUE (fresh.isValid());
    ASSERT_TRUE (fresh.restoreState (stateHolding (host, fromClap)));
    EXPECT_EQ (documentIn (host, fresh.saveState()), document);
}
