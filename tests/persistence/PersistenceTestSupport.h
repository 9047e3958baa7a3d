#pragma once

#include "core/PatternBank.h"
#include "core/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/MessagePump.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace persistencetest
{
using testsupport::pumpMessages;

/** The temporary folder that HOME points at for the whole test program. */
inline juce::File temporaryHome()
{
    return juce::File (juce::String (testsupport::programHome()));
}

using testsupport::clearProgramHome;

/** Counts the change messages a broadcaster delivers. */
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& source) :
        broadcaster (source) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

/** Every value of a bank, for exact comparisons. */
using BankValues = std::array<float, (size_t) korvalith::kPatternBankSize>;

inline BankValues readBank (const korvalith::PatternBank& bank)
{
    BankValues values {};

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = bank[i].load();

    return values;
}

inline void writeBank (korvalith::PatternBank& bank, const BankValues& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        bank[i].store (values[i]);
}

/** Bit-for-bit equality, so that -0.0 and 0.0 or two NaNs are told apart. */
inline bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** A bank that differs from the start values everywhere: lengths 1..8, gates of many kinds. */
BankValues distinctiveBank (int seed);

/** Plain parameter values of a processor, by identifier, in host order. */
std::vector<std::pair<juce::String, float>> readParameters (KorvalithTemplateAudioProcessor& processor);

/** Sets a parameter to a plain value, as the host would. */
void setParameter (KorvalithTemplateAudioProcessor& processor, const juce::String& id, float plainValue);

/** Sets every parameter to a value other than its default. */
void setDistinctiveParameters (KorvalithTemplateAudioProcessor& processor);

/** Wraps a text in the framework's state envelope. */
juce::MemoryBlock envelope (const juce::String& xmlText);

/** The XML text inside a state document. */
juce::String textOf (const juce::MemoryBlock& document);

/** A processor's state document. */
juce::MemoryBlock stateOf (KorvalithTemplateAudioProcessor& processor);

/** Hands a document to a processor. */
inline void restore (KorvalithTemplateAudioProcessor& processor, const juce::MemoryBlock& document)
{
    processor.setStateInformation (document.getData(), (int) document.getSize());
}
} // namespace persistencetest
