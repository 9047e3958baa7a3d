#pragma once

#include "PatternBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace korvalith
{
/** Parameter values the engine reads once per block (raw, denormalised values). */
struct EngineParameters
{
    float patternNumber = 1.0f;
    float rateNumerator = 1.0f;
    float rateDenominator = 16.0f;
    float swing = 50.0f;
    float gateTime = 100.0f;
    float gateTie = 0.0f;
    float gateLag = 5.0f;
    float gateIntensity = 100.0f;
};

/** The host transport at the start of a block; absent values are left empty. */
struct TransportSnapshot
{
    bool hasPpq = false;
    double ppq = 0.0;
    bool hasBpm = false;
    double bpm = 120.0;
    bool hasTimeInSamples = false;
    juce::int64 timeInSamples = 0;
    bool isPlaying = false;
};

/** The gate sequencer: step clock, transport tracking, smoothing, lag filter and gain. Runs on the
    audio thread only; prepare() and requestReset() are called while processing is stopped.
*/
class GateSequencerEngine
{
public:
    /** Allocates the lanes and sets the coefficients for a sample rate and maximum block size. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Makes the next block start the smoothers and the lag filter from their current inputs. */
    void requestReset() noexcept;

    /** Gates one block in place. */
    void process (juce::AudioBuffer<float>& buffer,
                  int numInputChannels,
                  int numOutputChannels,
                  const TransportSnapshot& transport,
                  const EngineParameters& parameters,
                  const PatternBank& bank,
                  std::atomic<float>& hostTempo,
                  std::atomic<int>& currentStep) noexcept;
};
} // namespace korvalith
