#include "SliceLevelMeter.h"

#include "StepRuns.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace korvalith
{
namespace
{
    constexpr auto kSlices = SliceLevels::kSlicesPerStep;

    /** The slice of a step that a fraction of it falls in (0 also for a fraction that is not a number). */
    int sliceOf (float fraction) noexcept
    {
        const auto scaled = fraction * (float) kSlices;
        return scaled >= 1.0f ? std::min ((int) std::min (scaled, (float) kSlices), kSlices - 1) : 0;
    }

    float peakOf (const float* samples, int start, int end) noexcept
    {
        if (samples == nullptr || end <= start)
            return 0.0f;

        const auto range = juce::FloatVectorOperations::findMinAndMax (samples + start, end - start);
        return std::max (-range.getStart(), range.getEnd());
    }
} // namespace

bool SliceLevelMeter::beginPiece (int newPattern, int newLength) noexcept
{
    if (levels == nullptr || ! levels->isShown())
    {
        measuring = false;
        return false;
    }

    if (! measuring || clearPending || newPattern != pattern)
    {
        levels->clearFrom (0);
        input = {};
        output = {};
    }
    else if (newLength < length)
    {
        levels->clearFrom (newLength);
    }

    if (! measuring || clearPending || newPattern != pattern || newLength != length)
        levels->setPattern (newPattern, newLength);

    measuring = true;
    clearPending = false;
    pattern = newPattern;
    length = newLength;
    return true;
}

int SliceLevelMeter::endOfSlice (const float* fractions, int start, int end, int slice) const noexcept
{
    if (slice >= kSlices - 1)
        return end;

    const auto boundary = (float) (slice + 1) / (float) kSlices;

    // Within a run of one step the fractions rise, except in a one-step pattern, where the step
    // comes round again within the run: there every sample is looked at.
    if (length > 1)
        return (int) (std::lower_bound (fractions + start, fractions + end, boundary) - fractions);

    auto i = start + 1;

    while (i < end && sliceOf (fractions[i]) == slice)
        ++i;

    return i;
}

template <bool isInput>
void SliceLevelMeter::measure (Peak& peak, const std::int32_t* steps, const float* fractions, const float* left, const float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples;)
    {
        const auto runEnd = endOfStepRun (steps, start, numSamples);
        const auto step = steps[start];

        for (auto from = start; from < runEnd;)
        {
            const auto slice = sliceOf (fractions[from]);
            const auto to = std::max (from + 1, endOfSlice (fractions, from, runEnd, slice));

            if (step >= 0 && step < kNumSteps)
            {
                const auto index = SliceLevels::sliceIndex (step, slice);

                if (index != peak.index)
                    peak = { index, 0.0f };

                peak.value = std::max ({ peak.value, peakOf (left, from, to), peakOf (right, from, to) });

                if constexpr (isInput)
                    levels->setInput (index, peak.value);
                else
                    levels->setOutput (index, peak.value);
            }

            from = to;
        }

        start = runEnd;
    }
}

void SliceLevelMeter::measureInput (const std::int32_t* steps, const float* fractions, const float* left, const float* right, int numSamples) noexcept
{
    measure<true> (input, steps, fractions, left, right, numSamples);
}

void SliceLevelMeter::measureOutput (const std::int32_t* steps, const float* fractions, const float* left, const float* right, int numSamples) noexcept
{
    measure<false> (output, steps, fractions, left, right, numSamples);
}
} // namespace korvalith
