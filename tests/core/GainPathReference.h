#pragma once

#include "core/ExactlyEqual.h"
#include "core/GateSequencerEngine.h"
#include "core/StepClock.h"

#include <cstdint>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace enginetests
{
/** The gate sequencer's gain path written out plainly, one sample at a time, from the design's
    formulas: the smoothers, the gate rule, the two-stage lag filter with a coefficient per sample,
    the intensity and the output, with no fast path of any kind. It shares only the step clock with
    the engine, so a comparison bit for bit with the engine checks every shortcut the engine takes.

    Parameters and host values are expected inside their ranges (the engine's own limits for
    damaged values are tested elsewhere). Test code: it allocates as it pleases.
*/
class GainPathReference
{
public:
    void prepare (double sampleRate)
    {
        rate = (float) sampleRate;
        period = 1.0f / rate;
        smootherCoefficient = coefficient (period, 0.25f);
        clock.setSampleRate (rate);
        resetPending = true;
    }

    void reset() { resetPending = true; }

    void process (juce::AudioBuffer<float>& buffer,
                  int numInputs,
                  int numOutputs,
                  const korvalith::TransportSnapshot& transport,
                  const korvalith::EngineParameters& parameters,
                  const korvalith::PatternBank& bank)
    {
        const FlushToZero flush;
        const auto n = buffer.getNumSamples();

        for (int channel = numInputs; channel < numOutputs; ++channel)
            for (int i = 0; i < n; ++i)
                buffer.setSample (channel, i, 0.0f);

        if (resetPending)
        {
            resetPending = false;
            gateTime.started = lag.started = intensity.started = false;
            lagStarted = false;
        }

        std::vector<float> inputLeft ((std::size_t) n), inputRight ((std::size_t) n);

        for (int i = 0; i < n; ++i)
        {
            inputLeft[(std::size_t) i] = buffer.getSample (0, i);

            if (numInputs >= 2)
                inputRight[(std::size_t) i] = buffer.getSample (1, i);
            else if (numOutputs >= 2)
                inputRight[(std::size_t) i] = inputLeft[(std::size_t) i];
        }

        // The transport and the tempo.
        const auto ppq = transport.hasPpq ? transport.ppq : 0.0;
        const auto bpm = transport.hasBpm ? transport.bpm : 120.0;
        const auto timeInSamples = transport.hasTimeInSamples ? (double) transport.timeInSamples : 0.0;
        hostTempo = (float) bpm;

        // The parameters, once per block, and the smoothed lanes.
        const auto pattern = (int) parameters.patternNumber - 1;
        const auto length = (int) bank[(std::size_t) korvalith::lengthIndex (pattern)].load();
        const auto ratio = (double) (int) parameters.rateNumerator / (double) (int) parameters.rateDenominator;
        const auto swing = parameters.swing * 0.01f;
        const auto tie = ! korvalith::exactlyEqual (parameters.gateTie, 0.0f);

        const auto gateTimes = gateTime.fill (parameters.gateTime * 0.01f, n, smootherCoefficient);
        const auto lags = lag.fill (parameters.gateLag * 0.001f, n, smootherCoefficient);
        const auto intensities = intensity.fill (parameters.gateIntensity * 0.01f, n, smootherCoefficient);

        // The clock: geometry, tracking, then one sample at a time.
        clock.setGeometry (ratio, hostTempo, swing, length);

        if (track (transport.isPlaying, timeInSamples, n, length, ratio))
            clock.resynchronise (ppq, bpm);

        std::vector<std::int32_t> steps ((std::size_t) n);
        std::vector<float> fractions ((std::size_t) n);

        for (int i = 0; i < n; ++i)
            clock.run (&steps[(std::size_t) i], &fractions[(std::size_t) i], 1);

        if (n > 0)
            currentStep = steps[0];

        // The gate rule.
        std::vector<float> gains ((std::size_t) n);

        for (std::size_t i = 0; i < (std::size_t) n; ++i)
        {
            const auto s = steps[i];
            const auto g = bank[(std::size_t) korvalith::gateIndex (pattern, s)].load();
            auto next = s + 1;

            if (next >= length)
                next = next - length;

            if (tie && ! korvalith::exactlyEqual (bank[(std::size_t) korvalith::gateIndex (pattern, next)].load(), 0.0f))
                gains[i] = g;
            else if (fractions[i] > gateTimes[i])
                gains[i] = 0.0f;
            else
                gains[i] = g;
        }

        // The lag filter, a coefficient for every sample.
        if (n > 0 && ! lagStarted)
        {
            stage1 = stage2 = gains[0];
            lagStarted = true;
        }

        for (std::size_t i = 0; i < (std::size_t) n; ++i)
        {
            const auto c = coefficient (period, lags[i]);
            stage1 = (gains[i] - stage1) * c + stage1;
            stage2 = (stage1 - stage2) * c + stage2;
            gains[i] = stage2;
        }

        // The intensity and the output.
        for (std::size_t i = 0; i < (std::size_t) n; ++i)
        {
            const auto gain = (gains[i] - 1.0f) * intensities[i] + 1.0f;
            buffer.setSample (0, (int) i, gain * inputLeft[i]);

            if (numOutputs >= 2)
                buffer.setSample (1, (int) i, gain * inputRight[i]);
        }
    }

    float hostTempo = 0.0f;
    int currentStep = -1;

private:
    /** c(tau) = 1 - x^5 with x = 1 - period / tau, as x^2, then (x^2)^2, then times x. */
    static float coefficient (float samplePeriod, float seconds)
    {
        const auto x = 1.0f - samplePeriod / seconds;
        const auto squared = x * x;
        return 1.0f - (squared * squared) * x;
    }

    struct Smoother
    {
        std::vector<float> fill (float target, int n, float c)
        {
            std::vector<float> lane ((std::size_t) n, target);

            if (! started)
            {
                current = target;
                started = true;
            }
            else if (! korvalith::exactlyEqual (target, current))
            {
                for (auto& value : lane)
                {
                    current = (target - current) * c + current;
                    value = current;
                }
            }

            return lane;
        }

        float current = 0.0f;
        bool started = false;
    };

    bool track (bool playing, double timeInSamples, int n, int length, double ratio)
    {
        auto resynchronise = false;

        if (playing)
        {
            const auto d = timeInSamples - (n + lastTimeInSamples);
            resynchronise = ! wasPlaying || d > 1.0 || d < -1.0 || length != lastLength || ! korvalith::exactlyEqual (ratio, lastRatio);
        }

        lastRatio = ratio;
        wasPlaying = playing;
        lastLength = length;
        lastTimeInSamples = timeInSamples;
        return resynchronise;
    }

#if defined(__SSE__)
    /** Flush-to-zero and denormals-are-zero for one block, the caller's mode restored after it. */
    struct FlushToZero
    {
        FlushToZero() { _mm_setcsr (saved | 0x8040u); }
        ~FlushToZero() { _mm_setcsr (saved); }
        const unsigned int saved = _mm_getcsr();
    };
#else
    using FlushToZero = juce::ScopedNoDenormals;
#endif

    float rate = 0.0f;
    float period = 0.0f;
    float smootherCoefficient = 0.0f;
    bool resetPending = true;

    korvalith::StepClock clock;
    Smoother gateTime, lag, intensity;
    float stage1 = 0.0f, stage2 = 0.0f;
    bool lagStarted = false;

    bool wasPlaying = false;
    double lastTimeInSamples = 0.0;
    int lastLength = 0;
    double lastRatio = 0.0;
};
} // namespace enginetests
