// The benchmark's floor plug-in: stereo in, stereo out, every sample multiplied by one gain
// parameter. What any effect built with the framework pays for being a VST3 plug-in, plus one
// multiply per sample.

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Keeps no state between blocks except the parameter value, so a block's cost doesn't depend on
// what was played before.
class BenchmarkGainProcessor : public juce::AudioProcessor
{
public:
    BenchmarkGainProcessor() :
        juce::AudioProcessor (BusesProperties()
                                  .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                  .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // addParameter hands ownership to the base class. This must stay the first parameter,
        // because the bundle benchmark moves getParameters()[0]. With a range of 0 to 1,
        // normalised and real values agree: its 0.95 ± 0.05 gives gains from 0.90 to 1.00.
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "Gain", 1 }, "Gain", 0.0f, 1.0f, 1.0f));
    }

    const juce::String getName() const override { return "Benchmark Gain"; }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        juce::ScopedNoDenormals noDenormals;
        // The gain is read once per block and applied in place to both channels, so a change takes
        // effect as a step at the block boundary, without smoothing.
        buffer.applyGain (gain->get());
    }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        // Both sides must be exactly stereo; mono or a disabled bus is refused.
        return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
            && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    // JUCE asks for at least one program even when programs are unused, since some hosts cope
    // badly with zero.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    // Nothing is saved, so a new instance starts at gain 1.0.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    // Non-owning; the base class deletes the parameter.
    juce::AudioParameterFloat* gain = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BenchmarkGainProcessor)
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the new processor.
    return new BenchmarkGainProcessor();
}
