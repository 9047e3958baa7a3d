// The reference side of the end-to-end comparison: runs one scenario through the gate sequencer
// engine directly, with the inputs the plug-in's VST3 wrapper hands its processor, and writes the
// output as raw 32-bit floats, channel after channel.
//
//     tervix-engine-reference SCENARIO OUTPUT-FILE

#include "GateScenarios.h"
#include "core/ExactlyEqual.h"

#include "core/GateSequencerEngine.h"
#include "core/PluginProcessor.h"

#include <fstream>
#include <iostream>

namespace
{
using namespace korvalith;

/** Parameter texts become raw values exactly as in the plug-in: the host turns the text into a
    normalised value with the parameter's own text parsing, the wrapper sets that value.
*/
class ParameterValues
{
public:
    bool apply (const test::ParameterChange& change)
    {
        auto* parameter = processor.parameters.getParameter (change.first);

        if (parameter == nullptr)
            return false;

        const auto normalised = juce::jlimit (0.0f, 1.0f, parameter->getValueForText (change.second));

        if (! korvalith::exactlyEqual (parameter->getValue(), normalised))
            parameter->setValueNotifyingHost (normalised);

        return true;
    }

    EngineParameters read() const
    {
        auto raw = [this] (const juce::String& id)
        { return processor.parameters.getRawParameterValue (id)->load(); };

        EngineParameters values;
        values.patternNumber = raw (kParameter_PatternNumber);
        values.rateNumerator = raw (kParameter_SequencerRateN);
        values.rateDenominator = raw (kParameter_SequencerRateD);
        values.swing = raw (kParameter_SequencerSwing);
        values.gateTime = raw (kParameter_GateTime);
        values.gateTie = raw (kParameter_GateTie);
        values.gateLag = raw (kParameter_GateLag);
        values.gateIntensity = raw (kParameter_GateIntensity);
        return values;
    }

private:
    KorvalithTemplateAudioProcessor processor;
};

/** What the VST3 wrapper's play head reports for a block: the time in samples always (never
    below 0), tempo and position when the host gives them, and nothing else without a position.
*/
TransportSnapshot toSnapshot (const test::ScenarioBlock& block)
{
    TransportSnapshot transport;
    transport.hasTimeInSamples = true;

    if (block.hasPosition)
    {
        transport.timeInSamples = juce::jmax ((juce::int64) 0, (juce::int64) block.timeInSamples);
        transport.hasBpm = true;
        transport.bpm = block.bpm;
        transport.hasPpq = true;
        transport.ppq = block.ppq;
        transport.isPlaying = block.playing;
    }

    return transport;
}

int run (const std::string& name, const std::string& outputPath)
{
    const auto scenarios = test::makeScenarios();
    const auto* scenario = test::findScenario (scenarios, name);

    if (scenario == nullptr)
    {
        std::cerr << "no scenario " << name << "\n";
        return 2;
    }

    ParameterValues parameters;
    PatternBank bank;
    fillWithStartValues (bank);

    for (const auto& value : scenario->bank)
        bank[(std::size_t) value.index].store (value.value);

    GateSequencerEngine engine;
    engine.prepare (scenario->sampleRate, scenario->maximumBlockSize);

    std::atomic<float> hostTempo { 120.0f };
    std::atomic<int> currentStep { 0 };

    std::vector<std::vector<float>> inputs, outputs;

    for (int channel = 0; channel < scenario->numInputs; ++channel)
        inputs.push_back (test::makeScenarioInput (*scenario, channel));

    outputs.resize ((std::size_t) scenario->numOutputs);

    juce::AudioBuffer<float> buffer (juce::jmax (scenario->numInputs, scenario->numOutputs), scenario->maximumBlockSize);
    std::size_t position = 0;

    for (const auto& block : scenario->blocks)
    {
        for (const auto& change : block.changes)
        {
            if (! parameters.apply (change))
            {
                std::cerr << "no parameter " << change.first << "\n";
                return 2;
            }
        }

        buffer.setSize (buffer.getNumChannels(), block.numSamples, false, false, true);
        buffer.clear();

        for (int channel = 0; channel < scenario->numInputs; ++channel)
            buffer.copyFrom (channel, 0, inputs[(std::size_t) channel].data() + position, block.numSamples);

        engine.process (buffer, scenario->numInputs, scenario->numOutputs, toSnapshot (block), parameters.read(), bank, hostTempo, currentStep);

        for (int channel = 0; channel < scenario->numOutputs; ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            outputs[(std::size_t) channel].insert (outputs[(std::size_t) channel].end(), samples, samples + block.numSamples);
        }

        position += (std::size_t) block.numSamples;
    }

    std::ofstream file (outputPath, std::ios::binary);

    for (const auto& channel : outputs)
        file.write (reinterpret_cast<const char*> (channel.data()), (std::streamsize) (channel.size() * sizeof (float)));

    return file.good() ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: tervix-engine-reference SCENARIO OUTPUT-FILE\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    return run (argv[1], argv[2]);
}
