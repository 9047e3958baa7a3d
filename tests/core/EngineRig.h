#pragma once

#include "core/GateSequencerEngine.h"

#include <atomic>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace enginetests
{
/** A gate sequencer engine with its pattern bank, parameters and a host transport that the test
    moves along, block by block.
*/
class EngineRig
{
public:
    explicit EngineRig (double rate = 48000.0, int maximumBlockSize = 512, int inputs = 2, int outputs = 2) :
        sampleRate (rate),
        numInputs (inputs),
        numOutputs (outputs)
    {
        korvalith::fillWithStartValues (bank);
        engine.prepare (rate, maximumBlockSize);
    }

    /** The host plays from song sample `sample` at `bpm`, giving position, tempo and time. */
    void hostPlaysAt (juce::int64 sample, double bpm = 120.0)
    {
        setTransport (sample, bpm, true);
    }

    /** The host is stopped at song sample `sample`, giving position, tempo and time. */
    void hostStoppedAt (juce::int64 sample, double bpm = 120.0)
    {
        setTransport (sample, bpm, false);
    }

    /** The selected pattern's length and first gates. */
    void setPattern (std::initializer_list<float> gates, int pattern = 0)
    {
        bank[(std::size_t) korvalith::lengthIndex (pattern)].store ((float) gates.size());
        int step = 0;

        for (auto gate : gates)
            bank[(std::size_t) korvalith::gateIndex (pattern, step++)].store (gate);
    }

    void setLength (float length, int pattern = 0)
    {
        bank[(std::size_t) korvalith::lengthIndex (pattern)].store (length);
    }

    /** Processes one block in place and, when the host plays, moves its position along. */
    void process (juce::AudioBuffer<float>& buffer)
    {
        engine.process (buffer, numInputs, numOutputs, transport, parameters, bank, hostTempo, currentStep);

        if (transport.isPlaying)
            setTransport (songSample + buffer.getNumSamples(), transport.bpm, true);
    }

    /** Processes one block whose input channels hold constant values. */
    juce::AudioBuffer<float> process (int numSamples, float left = 1.0f, float right = 1.0f)
    {
        juce::AudioBuffer<float> buffer (std::max (numInputs, numOutputs), numSamples);
        buffer.clear();

        for (int i = 0; i < numSamples; ++i)
        {
            if (numInputs > 0)
                buffer.setSample (0, i, left);

            if (numInputs > 1)
                buffer.setSample (1, i, right);
        }

        process (buffer);
        return buffer;
    }

    struct Recording
    {
        std::vector<int> steps;
        std::vector<float> left;
        std::vector<float> right;
    };

    /** Plays numSamples of constant input in blocks, recording the step index of every sample and
        the output.
    */
    Recording play (int numSamples, int blockSize = 512, float left = 1.0f, float right = 1.0f)
    {
        Recording recording;

        for (int done = 0; done < numSamples; done += blockSize)
        {
            const auto n = std::min (blockSize, numSamples - done);
            const auto output = process (n, left, right);
            const auto* steps = engine.getStepIndexLane();
            recording.steps.insert (recording.steps.end(), steps, steps + std::min (n, engine.getLaneLength()));

            for (int i = 0; i < n; ++i)
            {
                recording.left.push_back (output.getSample (0, i));

                if (output.getNumChannels() > 1)
                    recording.right.push_back (output.getSample (1, i));
            }
        }

        return recording;
    }

    korvalith::GateSequencerEngine engine;
    korvalith::PatternBank bank;
    korvalith::EngineParameters parameters;
    korvalith::TransportSnapshot transport;
    std::atomic<float> hostTempo { 0.0f };
    std::atomic<int> currentStep { -1 };
    double sampleRate;
    int numInputs;
    int numOutputs;
    juce::int64 songSample = 0;

private:
    void setTransport (juce::int64 sample, double bpm, bool playing)
    {
        songSample = sample;
        transport.isPlaying = playing;
        transport.hasPpq = true;
        transport.ppq = (double) sample / sampleRate * bpm / 60.0;
        transport.hasBpm = true;
        transport.bpm = bpm;
        transport.hasTimeInSamples = true;
        transport.timeInSamples = sample;
    }
};

inline bool allFinite (const std::vector<float>& values)
{
    for (auto value : values)
        if (! std::isfinite (value))
            return false;

    return true;
}
} // namespace enginetests
