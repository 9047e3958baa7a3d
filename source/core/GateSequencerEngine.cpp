#include "GateSequencerEngine.h"

#include "ExactlyEqual.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace korvalith
{
namespace
{
    /** A parameter value inside its range; a non-finite one (only a damaged state gives it) as the
        parameter's default.
    */
    float limited (float value, float minimum, float maximum, float fallback) noexcept
    {
        if (! std::isfinite (value))
            return fallback;

        return std::min (std::max (value, minimum), maximum);
    }

    /** The length of a pattern as the clock uses it: a whole number from 1 to 32. A stored value
        outside that range is clamped, a missing (NaN) one taken as the full 32 steps.
    */
    int usableLength (float storedLength) noexcept
    {
        if (std::isnan (storedLength))
            return kNumSteps;

        return (int) std::min (std::max (storedLength, 1.0f), (float) kNumSteps);
    }

    void multiply (float* destination, const float* gains, const float* source, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            destination[i] = gains[i] * source[i];
    }
} // namespace

//==============================================================================
void GateSequencerEngine::prepare (double sampleRate, int maximumBlockSize)
{
    resetPending = true;

    const auto rate = (float) sampleRate;
    prepared = std::isfinite (rate) && rate > 0.0f;

    laneLength = maximumBlockSize > 0 ? std::min (maximumBlockSize, kLongestLane) : kFallbackLaneLength;

    const auto size = (std::size_t) laneLength;

    for (auto* lane : { &inputLeftLane, &inputRightLane, &outputLeftLane, &outputRightLane, &gateTimeLane, &gateLagLane, &intensityLane, &stepFractionLane, &gainLane })
    {
        std::vector<float> fresh (size, 0.0f);
        lane->swap (fresh);
    }

    std::vector<std::int32_t> freshSteps (size, 0);
    stepIndexLane.swap (freshSteps);

    if (! prepared)
        return;

    clock.setSampleRate (rate);
    lagFilter.setSampleRate ((double) rate);
    gateTimeSmoother.setSampleRate ((double) rate);
    gateLagSmoother.setSampleRate ((double) rate);
    intensitySmoother.setSampleRate ((double) rate);
}

void GateSequencerEngine::requestReset() noexcept
{
    resetPending = true;
}

//==============================================================================
GateSequencerEngine::BlockSettings GateSequencerEngine::readSettings (const EngineParameters& parameters,
                                                                      const PatternBank& bank) noexcept
{
    BlockSettings settings;
    settings.pattern = (int) limited (parameters.patternNumber, 1.0f, (float) kNumPatterns, 1.0f) - 1;
    settings.length = usableLength (bank[(std::size_t) lengthIndex (settings.pattern)].load());

    const auto numerator = (int) limited (parameters.rateNumerator, 1.0f, 16.0f, 1.0f);
    const auto denominator = (int) limited (parameters.rateDenominator, 1.0f, 32.0f, 16.0f);
    settings.ratio = (double) numerator / (double) denominator;

    settings.swing = limited (parameters.swing, 20.0f, 80.0f, 50.0f) * 0.01f;
    settings.gateTime = limited (parameters.gateTime, 0.0f, 100.0f, 100.0f) * 0.01f;
    settings.gateLag = limited (parameters.gateLag, 1.0f, 200.0f, 5.0f) * 0.001f;
    settings.intensity = limited (parameters.gateIntensity, 0.0f, 100.0f, 100.0f) * 0.01f;
    settings.tie = std::isfinite (parameters.gateTie) && ! exactlyEqual (parameters.gateTie, 0.0f);
    return settings;
}

double GateSequencerEngine::tempoOf (const TransportSnapshot& transport) noexcept
{
    if (! transport.hasBpm || ! std::isfinite (transport.bpm) || ! (transport.bpm > 0.0))
        return kDefaultTempo;

    return std::min (std::max (transport.bpm, kMinimumTempo), kMaximumTempo);
}

double GateSequencerEngine::positionOf (const TransportSnapshot& transport) noexcept
{
    return transport.hasPpq && std::isfinite (transport.ppq) ? transport.ppq : 0.0;
}

float GateSequencerEngine::usableGate (float gate) noexcept
{
    if (std::abs (gate) <= kGateLimit)
        return gate;

    return std::isfinite (gate) ? std::copysign (kGateLimit, gate) : 0.0f;
}

//==============================================================================
void GateSequencerEngine::process (juce::AudioBuffer<float>& buffer,
                                   int numInputChannels,
                                   int numOutputChannels,
                                   const TransportSnapshot& transport,
                                   const EngineParameters& parameters,
                                   const PatternBank& bank,
                                   std::atomic<float>& hostTempo,
                                   std::atomic<int>& currentStep) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    numInputChannels = juce::jlimit (0, buffer.getNumChannels(), numInputChannels);
    numOutputChannels = juce::jlimit (0, buffer.getNumChannels(), numOutputChannels);

    if (! prepared)
    {
        passThrough (buffer, numInputChannels, numOutputChannels);
        return;
    }

    for (auto channel = numInputChannels; channel < numOutputChannels; ++channel)
        buffer.clear (channel, 0, numSamples);

    if (resetPending)
    {
        resetPending = false;
        gateTimeSmoother.restart();
        gateLagSmoother.restart();
        intensitySmoother.restart();
        lagFilter.restart();
    }

    const auto bpm = tempoOf (transport);
    const auto tempo = (float) bpm;
    hostTempo.store (tempo);

    const auto settings = readSettings (parameters, bank);
    clock.setGeometry (settings.ratio, tempo, settings.swing, settings.length);

    const auto timeInSamples = transport.hasTimeInSamples ? (double) transport.timeInSamples : 0.0;

    if (tracker.update (transport.isPlaying, timeInSamples, numSamples, settings.length, settings.ratio))
        clock.resynchronise (positionOf (transport), bpm);

    if (numSamples == 0)
    {
        // Nothing to play, but smoothers that were not started still start from their targets.
        gateTimeSmoother.fill (gateTimeLane.data(), 0, settings.gateTime);
        gateLagSmoother.fill (gateLagLane.data(), 0, settings.gateLag);
        intensitySmoother.fill (intensityLane.data(), 0, settings.intensity);
        return;
    }

    for (int start = 0; start < numSamples; start += laneLength)
        processPiece (buffer,
                      start,
                      std::min (laneLength, numSamples - start),
                      numInputChannels,
                      numOutputChannels,
                      settings,
                      bank,
                      start == 0 ? &currentStep : nullptr);
}

void GateSequencerEngine::processPiece (juce::AudioBuffer<float>& buffer,
                                        int start,
                                        int numSamples,
                                        int numInputChannels,
                                        int numOutputChannels,
                                        const BlockSettings& settings,
                                        const PatternBank& bank,
                                        std::atomic<int>* currentStep) noexcept
{
    auto* inputLeft = inputLeftLane.data();
    auto* inputRight = inputRightLane.data();
    const auto bytes = sizeof (float) * (std::size_t) numSamples;

    if (numInputChannels > 0)
        std::memcpy (inputLeft, buffer.getReadPointer (0, start), bytes);
    else
        std::fill (inputLeft, inputLeft + numSamples, 0.0f);

    if (numInputChannels > 1)
        std::memcpy (inputRight, buffer.getReadPointer (1, start), bytes);
    else if (numOutputChannels > 1)
        std::memcpy (inputRight, inputLeft, bytes); // a mono input feeds both outputs

    const auto constant = fillSmoothers<3> ({ &gateTimeSmoother, &gateLagSmoother, &intensitySmoother },
                                            { gateTimeLane.data(), gateLagLane.data(), intensityLane.data() },
                                            { settings.gateTime, settings.gateLag, settings.intensity },
                                            numSamples);
    const auto lagIsConstant = constant[1];

    clock.run (stepIndexLane.data(), stepFractionLane.data(), numSamples);

    if (currentStep != nullptr)
        currentStep->exchange (stepIndexLane[0]);

    computeGains (settings, bank, numSamples);
    lagFilter.process (gainLane.data(), gateLagLane.data(), lagIsConstant, numSamples);

    auto* gains = gainLane.data();
    const auto* intensities = intensityLane.data();

    for (int i = 0; i < numSamples; ++i)
        gains[i] = (gains[i] - 1.0f) * intensities[i] + 1.0f;

    if (numOutputChannels > 0)
    {
        multiply (outputLeftLane.data(), gains, inputLeft, numSamples);
        std::memcpy (buffer.getWritePointer (0, start), outputLeftLane.data(), bytes);
    }

    if (numOutputChannels > 1)
    {
        multiply (outputRightLane.data(), gains, inputRight, numSamples);
        std::memcpy (buffer.getWritePointer (1, start), outputRightLane.data(), bytes);
    }
}

void GateSequencerEngine::computeGains (const BlockSettings& settings, const PatternBank& bank, int numSamples) noexcept
{
    const auto* gates = &bank[(std::size_t) gateIndex (settings.pattern, 0)];
    const auto length = settings.length;
    const auto* steps = stepIndexLane.data();
    const auto* fractions = stepFractionLane.data();
    const auto* gateTimes = gateTimeLane.data();
    auto* gains = gainLane.data();

    // The step index stays the same for thousands of samples; the lanes are worked through a run
    // of equal steps at a time, reading the run's gates once.
    for (int start = 0; start < numSamples;)
    {
        const auto step = steps[start];
        const auto end = endOfRun (steps, start, numSamples);
        const auto gate = usableGate (gates[step].load());
        auto tied = false;

        if (settings.tie)
        {
            auto next = step + 1;

            if (next >= length)
                next -= length;

            // A step followed by an open step stays open for its whole length.
            tied = ! exactlyEqual (usableGate (gates[next].load()), 0.0f);
        }

        if (tied)
        {
            std::fill (gains + start, gains + end, gate);
        }
        else
        {
            for (int i = start; i < end; ++i)
                gains[i] = fractions[i] > gateTimes[i] ? 0.0f : gate;
        }

        start = end;
    }
}

int GateSequencerEngine::endOfRun (const std::int32_t* steps, int start, int numSamples) noexcept
{
    const auto step = steps[start];
    auto end = start + 1;

    // Eight at a time while all are the same (a loop the compiler turns into vector compares).
    constexpr int chunk = 8;

    while (end + chunk <= numSamples)
    {
        std::int32_t difference = 0;

        for (int i = 0; i < chunk; ++i)
            difference |= steps[end + i] ^ step;

        if (difference != 0)
            break;

        end += chunk;
    }

    while (end < numSamples && steps[end] == step)
        ++end;

    return end;
}

void GateSequencerEngine::passThrough (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = numInputChannels; channel < numOutputChannels; ++channel)
    {
        if (channel == 1 && numInputChannels == 1)
            buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
        else
            buffer.clear (channel, 0, numSamples);
    }
}
} // namespace korvalith
