// A plug-in that reports the position the framework's LV2 wrapper gives it: at the start of its
// left output, every block, the fields of the play head's PositionInfo (see
// tests/lv2/Lv2PositionTests.cpp for the layout); silence everywhere else.

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Turns the play head's position into audio, so that a host can read it from the left channel.
// Sample 0 holds a bit mask of the fields that are present and samples 1 to 11 hold their values.
// The mask is needed because an absent field leaves its samples at zero, and zero is also a real
// position.
class PositionFixture final : public juce::AudioProcessor
{
public:
    PositionFixture() :
        AudioProcessor (BusesProperties()
                            .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                            .withOutput ("Output", juce::AudioChannelSet::stereo(), true)) {}

    const juce::String getName() const override { return "LV2 Position Fixture"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    using juce::AudioProcessor::processBlock;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.clear();

        // The highest index written is 11, so a shorter block stays silent. A block without a play
        // head or a position stays silent too, so a zero in sample 0 means that no position was
        // given.
        if (buffer.getNumSamples() < 12 || getPlayHead() == nullptr)
            return;

        auto* out = buffer.getWritePointer (0);
        const auto position = getPlayHead()->getPosition();

        if (! position.hasValue())
            return;

        // A double as two floats: the nearest float and what is left.
        const auto split = [out] (int index, double value)
        {
            // A float holds 24 significant bits. 16777217 is stored as 16777216 and a remainder of
            // 1, and a reader gets the value back by adding the two as doubles.
            out[index] = (float) value;
            out[index + 1] = (float) (value - (double) out[index]);
        };

        // Bit 1 is set for any position, so one without a single optional field still differs from
        // silence.
        int fields = 1;

        if (const auto ppq = position->getPpqPosition())
        {
            fields |= 2;
            split (1, *ppq);
        }

        if (const auto barStart = position->getPpqPositionOfLastBarStart())
        {
            fields |= 4;
            split (3, *barStart);
        }

        if (const auto bars = position->getBarCount())
        {
            fields |= 8;
            split (5, (double) *bars);
        }

        if (const auto samples = position->getTimeInSamples())
        {
            fields |= 16;
            split (7, (double) *samples);
        }

        // Tempo takes one sample and is rounded to the nearest float, unlike the split fields.
        if (const auto bpm = position->getBpm())
        {
            fields |= 32;
            out[9] = (float) *bpm;
        }

        if (const auto metre = position->getTimeSignature())
        {
            fields |= 64;
            out[10] = (float) metre->numerator;
            out[11] = (float) metre->denominator;
        }

        if (position->getIsPlaying())
            fields |= 128;

        // Written last, when all bits are known. A position with a PPQ position and a tempo, while
        // playing, gives 1 + 2 + 32 + 128 = 163; the largest mask, 255, is exact in a float.
        out[0] = (float) fields;
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PositionFixture();
}
