/*
 * Renders one gate scenario two ways, through the built plug-in bundle and through a separate
 * reference program, so that tests can compare the results bit for bit. On the plug-in side the
 * scenario's bank becomes a state document and its input is cut into blocks for a hosted instance.
 * The reference side passes the scenario by name and reads raw floats back from a temporary file.
 * Both paths end in one vector per output channel, and an empty result stands for failure.
 */
#include "HostTestSupport.h"

namespace korvalith::test
{
juce::MemoryBlock makeBankDocument (const std::vector<BankValue>& values)
{
    // Eight pattern lengths come first, then 8 * 32 gates: 264 values. Gates start open at 1.0,
    // and the loop below sets the lengths to 32 steps.
    std::vector<float> bank (8 + 8 * 32, 1.0f);

    for (int p = 0; p < 8; ++p)
        bank[(std::size_t) p] = 32.0f;

    // Applied in order, so a later entry for the same index wins. Each index must lie within 0 to
    // 263, as nothing checks it here.
    for (const auto& value : values)
        bank[(std::size_t) value.index] = value.value;

    juce::XmlElement root ("Korvalith");
    auto* sequencer = root.createNewChildElement ("Sequencer");

    for (int p = 0; p < 8; ++p)
    {
        auto* pattern = sequencer->createNewChildElement ("Pattern");
        pattern->setAttribute ("id", p);
        pattern->setAttribute ("length", (double) bank[(std::size_t) p]);

        for (int s = 0; s < 32; ++s)
        {
            auto* step = pattern->createNewChildElement ("STEP");
            step->setAttribute ("id", s);
            step->setAttribute ("gate", (double) bank[(std::size_t) gateBankIndex (p, s)]);
        }
    }

    return host::makeStateDocument (root);
}

juce::AudioBuffer<float> makeInputBuffer (const Scenario& scenario)
{
    juce::AudioBuffer<float> input (scenario.numInputs, scenario.getTotalSamples());

    for (int channel = 0; channel < scenario.numInputs; ++channel)
    {
        const auto samples = makeScenarioInput (scenario, channel);
        // The buffer is not cleared on creation, so the samples must fill all of
        // getTotalSamples().
        input.copyFrom (channel, 0, samples.data(), (int) samples.size());
    }

    return input;
}

Channels renderThroughBundle (const Scenario& scenario)
{
    // Two inputs select stereo whatever the output count; one input with two outputs selects mono
    // to stereo.
    const auto layout = scenario.numInputs == 2 ? host::ChannelLayout::stereo
        : scenario.numOutputs == 2              ? host::ChannelLayout::monoToStereo
                                                : host::ChannelLayout::mono;
    auto plugin = loadBuiltPlugin (layout, scenario.sampleRate, scenario.maximumBlockSize);

    if (plugin == nullptr)
        return {};

    if (! scenario.bank.empty())
        plugin->setComponentState (makeBankDocument (scenario.bank));

    const auto input = makeInputBuffer (scenario);
    Channels output ((std::size_t) scenario.numOutputs);
    // Processing is in place, so the buffer needs the larger channel count: 1 input and 2 outputs
    // need 2 channels.
    juce::AudioBuffer<float> buffer (juce::jmax (scenario.numInputs, scenario.numOutputs), scenario.maximumBlockSize);
    host::FixedPlayHead playHead;
    int position = 0;

    for (const auto& block : scenario.blocks)
    {
        // Changes go in before the block is processed, so that they belong to this block. A
        // rejected value abandons the whole render.
        for (const auto& change : block.changes)
        {
            juce::String error;

            if (! plugin->setParameterFromText (change.first, change.second, error))
                return {};
        }

        // The last argument reuses the existing allocation, which leaves old samples behind;
        // clearing also silences channels that get no input.
        buffer.setSize (buffer.getNumChannels(), block.numSamples, false, false, true);
        buffer.clear();

        for (int channel = 0; channel < scenario.numInputs; ++channel)
            buffer.copyFrom (channel, 0, input, channel, position, block.numSamples);

        playHead.hasPosition = block.hasPosition;
        // Resetting first keeps a tempo or ppq from an earlier block out of one that gives none.
        playHead.position = {};

        if (block.hasPosition)
        {
            playHead.position.setTimeInSamples (block.timeInSamples);
            playHead.position.setTimeInSeconds ((double) block.timeInSamples / scenario.sampleRate);
            playHead.position.setBpm (block.bpm);
            if (block.hasPpq)
                playHead.position.setPpqPosition (block.ppq);

            playHead.position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            playHead.position.setIsPlaying (block.playing);
        }

        plugin->process (buffer, playHead);

        for (int channel = 0; channel < scenario.numOutputs; ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            output[(std::size_t) channel].insert (output[(std::size_t) channel].end(), samples, samples + block.numSamples);
        }

        // Counts samples consumed from the input, apart from block.timeInSamples, which may jump
        // without moving the read position.
        position += block.numSamples;
    }

    return output;
}

Channels renderThroughEngine (const Scenario& scenario, juce::String& error)
{
    juce::TemporaryFile file;
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { TERVIX_ENGINE_REFERENCE, scenario.name.c_str(), file.getFile().getFullPathName() },
                         juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut))
    {
        error = "cannot start the reference program";
        return {};
    }

    // Draining the output before waiting keeps the child from blocking on a full pipe.
    const auto messages = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (120000) || process.getExitCode() != 0)
    {
        error = "the reference program failed: " + messages;
        return {};
    }

    juce::MemoryBlock data;
    file.getFile().loadFileAsData (data);
    const auto numSamples = (std::size_t) scenario.getTotalSamples();

    // An exact size check also catches a missing or cut file: 96000 samples on 2 channels need
    // 768000 bytes.
    if (data.getSize() != numSamples * (std::size_t) scenario.numOutputs * sizeof (float))
    {
        error = "the reference program wrote " + juce::String (data.getSize()) + " bytes";
        return {};
    }

    Channels output ((std::size_t) scenario.numOutputs, std::vector<float> (numSamples));

    // Channels are stored one after another, not interleaved, so channel 1 starts at byte
    // numSamples * 4.
    for (std::size_t channel = 0; channel < output.size(); ++channel)
        std::memcpy (output[channel].data(), static_cast<const char*> (data.getData()) + channel * numSamples * sizeof (float), numSamples * sizeof (float));

    return output;
}

juce::String describeFirstDifference (const Channels& expected, const Channels& actual)
{
    if (expected.size() != actual.size())
        return juce::String ((int) actual.size()) + " channels instead of " + juce::String ((int) expected.size());

    for (std::size_t channel = 0; channel < expected.size(); ++channel)
    {
        if (expected[channel].size() != actual[channel].size())
            return "channel " + juce::String ((int) channel) + " has " + juce::String ((int) actual[channel].size())
                + " samples instead of " + juce::String ((int) expected[channel].size());

        // Compares bit patterns, so 0.0 and -0.0 differ while identical NaNs match. Channel 0 is
        // searched to its end before channel 1, so the reported sample need not be the earliest in
        // time.
        for (std::size_t i = 0; i < expected[channel].size(); ++i)
            if (std::memcmp (&expected[channel][i], &actual[channel][i], sizeof (float)) != 0)
                return "channel " + juce::String ((int) channel) + ", sample " + juce::String ((int) i) + ": "
                    + juce::String (actual[channel][i], 9) + " instead of " + juce::String (expected[channel][i], 9);
    }

    return {};
}
} // namespace korvalith::test
