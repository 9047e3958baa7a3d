#include "GateSequencerEngine.h"

#include "ExactlyEqual.h"
#include "StepRuns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace korvalith
{
namespace
{
    /** A parameter value inside its range; a non-finite one (only a damaged state gives it) as the
        parameter's default.
    */
    float limited (float value, const ParameterLimits& limits) noexcept
    {
        if (! std::isfinite (value))
            return limits.defaultValue;

        return std::min (std::max (value, limits.minimum), limits.maximum);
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

#if defined(__SSE__)
    /** Flushes denormals for its lifetime. Most hosts already run their audio threads that way;
        then the control register is only read, not written twice per block.
    */
    class FlushDenormals
    {
    public:
        FlushDenormals() noexcept :
            saved (_mm_getcsr())
        {
            if ((saved & kFlushBits) != kFlushBits)
                _mm_setcsr (saved | kFlushBits);
        }

        ~FlushDenormals()
        {
            if ((saved & kFlushBits) != kFlushBits)
                _mm_setcsr (saved);
        }

    private:
        static constexpr unsigned int kFlushBits = 0x8040; // flush to zero, denormals are zero
        const unsigned int saved;

        JUCE_DECLARE_NON_COPYABLE (FlushDenormals)
    };
#else
    using FlushDenormals = juce::ScopedNoDenormals;
#endif

    /** Calls function with one std::bool_constant per flag: a run-time choice among the versions of
        a pass compiled for every combination of the flags.
    */
    template <bool... chosen, typename Function>
    void callWithConstants (Function&& function) noexcept
    {
        function (std::bool_constant<chosen> {}...);
    }

    template <bool... chosen, typename Function, typename... Flags>
    void callWithConstants (Function&& function, bool flag, Flags... flags) noexcept
    {
        if (flag)
            callWithConstants<chosen..., true> (function, flags...);
        else
            callWithConstants<chosen..., false> (function, flags...);
    }
} // namespace

//==============================================================================
void GateSequencerEngine::prepare (double sampleRate, int maximumBlockSize)
{
    resetPending.store (true, std::memory_order_release);

    const auto rate = (float) sampleRate;
    prepared = std::isfinite (rate) && rate > 0.0f;

    laneLength = maximumBlockSize > 0 ? std::min (maximumBlockSize, kLongestLane) : kFallbackLaneLength;

    const auto size = (std::size_t) laneLength;

    for (auto* lane : { &gateTimeLane, &stepFractionLane, &gainLane })
    {
        std::vector<float> fresh (size, 0.0f);
        lane->swap (fresh);
    }

    for (auto* lane : { &stepIndexLane, &runEndLane })
    {
        std::vector<std::int32_t> fresh (size, 0);
        lane->swap (fresh);
    }

    numRuns = 0;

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
    resetPending.store (true, std::memory_order_release);
}

//==============================================================================
GateSequencerEngine::BlockSettings GateSequencerEngine::readSettings (const EngineParameters& parameters,
                                                                      const PatternBank& bank) noexcept
{
    namespace Table = ParameterTable;

    BlockSettings settings;
    settings.pattern = (int) limited (parameters.patternNumber, Table::patternNumber) - 1;
    settings.length = usableLength (bank[(std::size_t) lengthIndex (settings.pattern)].load());

    const auto numerator = (int) limited (parameters.rateNumerator, Table::rateNumerator);
    const auto denominator = (int) limited (parameters.rateDenominator, Table::rateDenominator);
    settings.ratio = (double) numerator / (double) denominator;

    settings.swing = limited (parameters.swing, Table::swing) * 0.01f;
    settings.gateTime = limited (parameters.gateTime, Table::gateTime) * 0.01f;
    settings.gateLag = limited (parameters.gateLag, Table::gateLag) * 0.001f;
    settings.intensity = limited (parameters.gateIntensity, Table::gateIntensity) * 0.01f;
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
    FlushDenormals noDenormals;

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

    // The flag is set on the host's thread. It carries no data of its own (the state it restarts
    // belongs to this thread), so a plain load serves the common case; the exchange clears it without
    // losing a request that comes in between, and its acquire pairs with the release of the store.
    if (resetPending.load (std::memory_order_relaxed) && resetPending.exchange (false, std::memory_order_acquire))
    {
        gateTimeSmoother.restart();
        gateLagSmoother.restart();
        intensitySmoother.restart();
        lagFilter.restart();
        meter.clear();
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
        gateTimeSmoother.start (settings.gateTime);
        gateLagSmoother.start (settings.gateLag);
        intensitySmoother.start (settings.intensity);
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
    // The audio is gated in place. Outputs without an input were cleared, so they gate silence.
    PieceChannels channels;

    if (numOutputChannels > 0)
        channels.left = buffer.getWritePointer (0, start);

    if (numOutputChannels > 1)
    {
        channels.right = buffer.getWritePointer (1, start);
        channels.rightSource = numInputChannels == 1 ? channels.left : channels.right; // a mono input feeds both outputs
    }

    gateTimeSmoother.start (settings.gateTime);
    gateLagSmoother.start (settings.gateLag);
    intensitySmoother.start (settings.intensity);

    clock.run (stepIndexLane.data(), stepFractionLane.data(), numSamples);
    numRuns = findStepRuns (stepIndexLane.data(), numSamples, runEndLane.data());

    if (currentStep != nullptr)
        currentStep->exchange (stepIndexLane[0]);

    const auto metering = meter.beginPiece (settings.pattern, settings.length);
    const SliceLevelMeter::PiecePosition position { stepIndexLane.data(), stepFractionLane.data(), runEndLane.data(), numRuns };

    const auto gliding = ! gateTimeSmoother.isSettled (settings.gateTime)
        || ! gateLagSmoother.isSettled (settings.gateLag)
        || ! intensitySmoother.isSettled (settings.intensity);

    if (! gliding)
    {
        processSettled (channels, settings, bank, numSamples, metering ? &position : nullptr);
        return;
    }

    if (metering)
        glideMetered (channels, settings, bank, position);
    else
        processGliding<false> (channels, settings, bank);
}

void GateSequencerEngine::processSettled (const PieceChannels& channels, const BlockSettings& settings, const PatternBank& bank, int numSamples, const SliceLevelMeter::PiecePosition* metered) noexcept
{
    // Settled smoothers hold their own values, whether at their targets or stuck just short of them.
    gateTimeSmoother.fill (gateTimeLane.data(), numSamples, settings.gateTime);
    computeGains (gateTimeSmoother.current, settings, bank);
    const auto sameGainFrom = lagFilter.process (gainLane.data(), gateLagSmoother.current, numSamples);

    const auto* gains = gainLane.data();
    const auto intensity = intensitySmoother.current;

    if (metered != nullptr)
    {
        gateMetered (channels, *metered, sameGainFrom);
        return;
    }

    auto* left = channels.left;
    auto* right = channels.right;
    const auto* rightSource = channels.rightSource;

    if (right != nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto gain = withIntensity (gains[i], intensity);
            const auto input = rightSource[i];
            left[i] = gain * left[i];
            right[i] = gain * input;
        }
    }
    else if (left != nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] = withIntensity (gains[i], intensity) * left[i];
    }
}

void GateSequencerEngine::gateMetered (const PieceChannels& channels, const SliceLevelMeter::PiecePosition& position, int sameGainFrom) noexcept
{
    // The levels are measured as the samples are gated, in the same pass.
    const auto* gains = gainLane.data();
    const auto intensity = intensitySmoother.current;

    meter.measureBoth (position, [&] (int from, int to) noexcept
                       { return gateMeasuring<true> (channels, gains, intensity, from, to, sameGainFrom); });
}

template <bool appliesIntensity>
SliceLevelMeter::Peaks GateSequencerEngine::gateMeasuring (const PieceChannels& channels, const float* gains, float intensity, int from, int to, int sameGainFrom) noexcept
{
    // The settled pass over samples from..to, which also gives the peaks of what it read and of
    // what it wrote. Samples that are not numbers leave the peaks as they were.
    SliceLevelMeter::Peaks peaks;
    auto* left = channels.left;
    auto* right = channels.right;
    const auto* rightSource = channels.rightSource;

    if (left == nullptr)
        return peaks;

    auto i = from;

#if defined(__SSE2__)
    // Four samples at a time, with the same operations in the same order as the samples one by
    // one below, so the output is the same to the bit. The output's peak is the gain's magnitude
    // times the larger input magnitude of the two channels, which is exactly the larger output
    // magnitude, since rounding keeps the order of products by one factor. maxps returns its
    // second operand when the first is not a number, so such samples leave a peak as it was.
    // Eight samples a round, each half into peaks of its own, so that no maximum waits for another.
    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto one = _mm_set1_ps (1.0f);
    const auto scale = _mm_set1_ps (intensity);
    __m128 inputPeaks[2] = { _mm_setzero_ps(), _mm_setzero_ps() };
    __m128 outputPeaks[2] = { _mm_setzero_ps(), _mm_setzero_ps() };

    const auto gainAt = [&] (int k) noexcept
    {
        if constexpr (appliesIntensity)
            return _mm_add_ps (_mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (gains + k), one), scale), one);
        else
            return _mm_loadu_ps (gains + k);
    };

    // Gates four samples of each channel by four gains; gives the larger input magnitude of the
    // two channels at each sample.
    const auto gateFourBy = [&] (auto stereo, __m128 gain, int k) noexcept
    {
        const auto inLeft = _mm_loadu_ps (left + k);
        auto inputMagnitude = _mm_and_ps (inLeft, magnitude);

        if constexpr (decltype (stereo)::value)
        {
            const auto inRight = _mm_loadu_ps (rightSource + k);
            inputMagnitude = _mm_max_ps (_mm_and_ps (inRight, magnitude), inputMagnitude);
            _mm_storeu_ps (right + k, _mm_mul_ps (gain, inRight));
        }

        _mm_storeu_ps (left + k, _mm_mul_ps (gain, inLeft));
        return inputMagnitude;
    };

    const auto gateFour = [&] (auto stereo, int k, int half) noexcept
    {
        const auto gain = gainAt (k);
        const auto inputMagnitude = gateFourBy (stereo, gain, k);
        inputPeaks[half] = _mm_max_ps (inputMagnitude, inputPeaks[half]);
        outputPeaks[half] = _mm_max_ps (_mm_mul_ps (_mm_and_ps (gain, magnitude), inputMagnitude), outputPeaks[half]);
    };

    // Where the gain no longer changes, the output's peak is that gain's magnitude times the
    // input's peak (again exact, rounding keeping the order), so only the input's is taken.
    // Sixteen samples a round there, into four peaks, so that the last peak is ready soon after
    // the last sample.
    __m128 sameGainInputPeaks[4] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };

    const auto gateFourAtSameGain = [&] (auto stereo, __m128 gain, int k, int quarter) noexcept
    {
        sameGainInputPeaks[quarter] = _mm_max_ps (gateFourBy (stereo, gain, k), sameGainInputPeaks[quarter]);
    };

    const auto highest = [] (const __m128* lanePeaks) noexcept
    {
        const auto four = _mm_max_ps (lanePeaks[0], lanePeaks[1]);
        const auto two = _mm_max_ps (four, _mm_movehl_ps (four, four));
        return _mm_cvtss_f32 (_mm_max_ss (two, _mm_shuffle_ps (two, two, 1)));
    };

    auto sameGainInputPeak = 0.0f;
    auto sameGainOutputPeak = 0.0f;

    const auto gateAll = [&] (auto stereo) noexcept
    {
        for (; i + 8 <= to && i < sameGainFrom; i += 8)
        {
            gateFour (stereo, i, 0);
            gateFour (stereo, i + 4, 1);
        }

        if (i + 8 <= to)
        {
            // The gain's arithmetic is the per-sample one, so the samples come out the same.
            const auto gain = _mm_shuffle_ps (gainAt (i), gainAt (i), 0);

            for (; i + 16 <= to; i += 16)
                for (int quarter = 0; quarter < 4; ++quarter)
                    gateFourAtSameGain (stereo, gain, i + 4 * quarter, quarter);

            for (; i + 8 <= to; i += 8)
            {
                gateFourAtSameGain (stereo, gain, i, 0);
                gateFourAtSameGain (stereo, gain, i + 4, 1);
            }

            const __m128 halves[2] = { _mm_max_ps (sameGainInputPeaks[0], sameGainInputPeaks[2]),
                                       _mm_max_ps (sameGainInputPeaks[1], sameGainInputPeaks[3]) };
            sameGainInputPeak = highest (halves);
            sameGainOutputPeak = std::abs (_mm_cvtss_f32 (gain)) * sameGainInputPeak;
        }

        if (i + 4 <= to)
        {
            gateFour (stereo, i, 0);
            i += 4;
        }
    };

    if (right != nullptr)
        gateAll (std::true_type {});
    else
        gateAll (std::false_type {});

    peaks.input = std::max (highest (inputPeaks), sameGainInputPeak);
    peaks.output = highest (outputPeaks);

    if (sameGainOutputPeak > peaks.output) // passes over a peak that is not a number
        peaks.output = sameGainOutputPeak;
#endif

    const auto addTo = [] (float& peak, float value) noexcept
    {
        value = std::abs (value);

        if (value > peak)
            peak = value;
    };

    for (; i < to; ++i)
    {
        const auto gain = appliesIntensity ? withIntensity (gains[i], intensity) : gains[i];
        const auto inLeft = left[i];
        addTo (peaks.input, inLeft);

        if (right != nullptr)
        {
            const auto inRight = rightSource[i]; // read before the left is written: may be the same
            right[i] = gain * inRight;
            addTo (peaks.input, inRight);
            addTo (peaks.output, right[i]);
        }

        left[i] = gain * inLeft;
        addTo (peaks.output, left[i]);
    }

    return peaks;
}

template <bool leavesGains>
void GateSequencerEngine::processGliding (const PieceChannels& channels, const BlockSettings& settings, const PatternBank& bank) noexcept
{
    // A settled smoother's glide gives its own value, sample after sample, and the coefficient of
    // a settled lag is the same at every sample: the pass is compiled for each combination of
    // gliding smoothers, with the settled ones as constants.
    callWithConstants ([&] (auto gateTimeGlides, auto lagGlides, auto intensityGlides) noexcept
                       { glide<gateTimeGlides, lagGlides, intensityGlides, leavesGains> (channels, settings, bank); },
                       ! gateTimeSmoother.isSettled (settings.gateTime),
                       ! gateLagSmoother.isSettled (settings.gateLag),
                       ! intensitySmoother.isSettled (settings.intensity));
}

void GateSequencerEngine::glideMetered (const PieceChannels& channels, const BlockSettings& settings, const PatternBank& bank, const SliceLevelMeter::PiecePosition& position) noexcept
{
    // The gliding pass leaves its gains in the lane; one pass more applies them and measures.
    processGliding<true> (channels, settings, bank);

    const auto* gains = gainLane.data();
    const auto numSamples = position.numRuns > 0 ? position.runEnds[position.numRuns - 1] : 0;
    meter.measureBoth (position, [&] (int from, int to) noexcept
                       { return gateMeasuring<false> (channels, gains, 1.0f, from, to, numSamples); });
}

template <bool gateTimeGlides, bool lagGlides, bool intensityGlides, bool leavesGains>
void GateSequencerEngine::glide (const PieceChannels& channels, const BlockSettings& settings, const PatternBank& bank) noexcept
{
    const auto* gates = &bank[(std::size_t) gateIndex (settings.pattern, 0)];
    const auto* steps = stepIndexLane.data();
    const auto* fractions = stepFractionLane.data();
    auto* gateTimes = gateTimeLane.data();
    auto* gains = gainLane.data();
    auto* left = channels.left;
    auto* right = channels.right;
    const auto* rightSource = channels.rightSource;

    const auto gateTimeTarget = settings.gateTime;
    const auto lagTarget = settings.gateLag;
    const auto intensityTarget = settings.intensity;
    const auto gateTimeCoefficient = gateTimeSmoother.coefficient;
    const auto lagCoefficient = gateLagSmoother.coefficient;
    const auto intensityCoefficient = intensitySmoother.coefficient;
    auto gateTime = gateTimeSmoother.current;
    auto lag = gateLagSmoother.current;
    auto intensity = intensitySmoother.current;
    const auto settledLagCoefficient = lagFilter.coefficientFor (lag);

    if (! lagFilter.started)
    {
        // The stages start from the first sample's gain, which the first glided gate time decides.
        auto tied = false;
        const auto gate = stepGate (gates, steps[0], settings, tied);
        const auto firstGateTime = gateTimeGlides ? ParameterSmoother::glide (gateTime, gateTimeTarget, gateTimeCoefficient) : gateTime;
        lagFilter.start (gateGain (gate, tied, fractions[0], firstGateTime));
    }

    auto first = lagFilter.stage1;
    auto second = lagFilter.stage2;

    // A run of equal steps at a time, reading the run's gate once; within it one pass per sample.
    for (int run = 0, start = 0; run < numRuns; ++run)
    {
        const auto end = runEndLane[(std::size_t) run];
        auto tied = false;
        const auto gate = stepGate (gates, steps[start], settings, tied);

        for (int i = start; i < end; ++i)
        {
            if constexpr (gateTimeGlides)
                gateTime = ParameterSmoother::glide (gateTime, gateTimeTarget, gateTimeCoefficient);

            if constexpr (lagGlides)
                lag = ParameterSmoother::glide (lag, lagTarget, lagCoefficient);

            if constexpr (intensityGlides)
                intensity = ParameterSmoother::glide (intensity, intensityTarget, intensityCoefficient);

            gateTimes[i] = gateTime;

            const auto raw = gateGain (gate, tied, fractions[i], gateTime);
            const auto coefficient = lagGlides ? lagFilter.coefficientFor (lag) : settledLagCoefficient;
            const auto gain = withIntensity (GateLagFilter::step (raw, coefficient, first, second), intensity);

            if constexpr (leavesGains)
                gains[i] = gain;
            else if (right != nullptr)
            {
                const auto input = rightSource[i];
                left[i] = gain * left[i];
                right[i] = gain * input;
            }
            else if (left != nullptr)
            {
                left[i] = gain * left[i];
            }
        }

        start = end;
    }

    gateTimeSmoother.current = gateTime;
    gateLagSmoother.current = lag;
    intensitySmoother.current = intensity;
    lagFilter.stage1 = first;
    lagFilter.stage2 = second;
}

float GateSequencerEngine::stepGate (const std::atomic<float>* gates, int step, const BlockSettings& settings, bool& tied) noexcept
{
    tied = false;

    if (settings.tie)
    {
        auto next = step + 1;

        if (next >= settings.length)
            next -= settings.length;

        // A step followed by an open step stays open for its whole length.
        tied = ! exactlyEqual (usableGate (gates[next].load()), 0.0f);
    }

    return usableGate (gates[step].load());
}

void GateSequencerEngine::computeGains (float gateTime, const BlockSettings& settings, const PatternBank& bank) noexcept
{
    const auto* gates = &bank[(std::size_t) gateIndex (settings.pattern, 0)];
    const auto* steps = stepIndexLane.data();
    const auto* fractions = stepFractionLane.data();
    auto* gains = gainLane.data();

    // The step index stays the same for thousands of samples; the lanes are worked through a run
    // of equal steps at a time, reading the run's gates once.
    for (int run = 0, start = 0; run < numRuns; ++run)
    {
        const auto end = runEndLane[(std::size_t) run];
        auto tied = false;
        const auto gate = stepGate (gates, steps[start], settings, tied);

        // The rule compiled for a tied and an untied run (a tied run is a plain fill).
        const auto gainsOfRun = [&] (auto isTied) noexcept
        {
            for (int i = start; i < end; ++i)
                gains[i] = gateGain (gate, isTied, fractions[i], gateTime);
        };

        if (tied)
            gainsOfRun (std::true_type {});
        else
            gainsOfRun (std::false_type {});

        start = end;
    }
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
