#include "PersistenceTestSupport.h"
#include "support/PlainParameterValue.h"

namespace persistencetest
{
BankValues distinctiveBank (int seed)
{
    static const float gates[] = { 0.0f, 1.0f, 0.5f, -0.25f, 0.1f, 1.0e-7f, 3.4e38f, -0.0f, 0.333333343f, 7.0f, 1.17549435e-38f };
    BankValues values {};

    for (int p = 0; p < korvalith::kNumPatterns; ++p)
    {
        // Lengths stay within 1 to 32 and differ from pattern to pattern, as 5 and 32 share no
        // factor. Seed 4 gives pattern 0 the length 5 and pattern 7 the length 39 % 32 + 1 = 8.
        values[(size_t) korvalith::lengthIndex (p)] = (float) (1 + (p * 5 + seed) % 32);

        for (int s = 0; s < korvalith::kNumSteps; ++s)
            values[(size_t) korvalith::gateIndex (p, s)] = gates[(size_t) (p * 7 + s * 3 + seed) % std::size (gates)];
    }

    return values;
}

std::vector<std::pair<juce::String, float>> readParameters (KorvalithTemplateAudioProcessor& processor)
{
    std::vector<std::pair<juce::String, float>> values;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.emplace_back (ranged->getParameterID(), processor.parameters.getRawParameterValue (ranged->getParameterID())->load());

    return values;
}

void setParameter (KorvalithTemplateAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    testsupport::setPlainValue (*parameter, plainValue);
}

void setDistinctiveParameters (KorvalithTemplateAudioProcessor& processor)
{
    setParameter (processor, "PatternNumber", 6.0f);
    setParameter (processor, "SequencerRateNum", 3.0f);
    setParameter (processor, "SequencerRateDenom", 7.0f);
    setParameter (processor, "SequencerSwing", 61.25f);
    setParameter (processor, "GateTime", 37.5f);
    setParameter (processor, "GateTie", 1.0f);
    setParameter (processor, "GateLag", 123.4f);
    setParameter (processor, "GateIntensity", 12.75f);
}

juce::MemoryBlock envelope (const juce::String& xmlText)
{
    juce::MemoryBlock block;

    {
        // The stream must be destroyed before the block is returned, since only then is the block
        // trimmed to the bytes written.
        juce::MemoryOutputStream out (block, false);
        // writeInt stores the low byte first, so this number becomes the bytes "VC2!".
        out.writeInt (0x21324356);
        out.writeInt ((int) xmlText.getNumBytesAsUTF8());
        out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
        // The closing zero is not counted in the length field.
        out.writeByte (0);
    }

    return block;
}

juce::String textOf (const juce::MemoryBlock& document)
{
    // Eight header bytes and the closing zero make nine; anything shorter has no room for text.
    if (document.getSize() < 9)
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (document.getData()) + 8, (int) document.getSize() - 9);
}

juce::MemoryBlock stateOf (KorvalithTemplateAudioProcessor& processor)
{
    juce::MemoryBlock document;
    processor.getStateInformation (document);
    return document;
}
} // namespace persistencetest
