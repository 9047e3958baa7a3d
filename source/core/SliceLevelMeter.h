#pragma once

#include "SliceLevels.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace korvalith
{
/** Measures the audio of the engine into SliceLevels, on the audio thread: per slice of each
    step, the peak of the input (before the gate) and of the output (after it), both channels
    together. Each slice starts from 0 when the playhead enters it, so the levels show the last
    pass of the pattern; a slice the playhead has not reached since keeps the last pass's levels.

    Nothing is measured while no view shows the levels. When a view starts to show them, when the
    playing pattern changes and after a reset the levels start from 0; when the pattern grows
    shorter, the steps beyond its end are cleared.
*/
class SliceLevelMeter
{
public:
    /** The levels to write; not owned. Null measures nothing. */
    void setLevels (SliceLevels* newLevels) noexcept { levels = newLevels; }

    /** Makes the next piece start from empty levels (a reset, a new sample rate). */
    void clear() noexcept { clearPending = true; }

    /** Starts a piece of audio that plays the given pattern and length; false when nothing is to
        be measured.
    */
    bool beginPiece (int pattern, int length) noexcept;

    /** Where a piece's samples lie: the step and the fraction of it at each sample, and the ends
        of the runs of equal steps (the last is the piece's length).
    */
    struct PiecePosition
    {
        const std::int32_t* steps = nullptr;
        const float* fractions = nullptr;
        const std::int32_t* runEnds = nullptr;
        int numRuns = 0;
    };

    /** The peaks of the input and of the output over some samples of a piece. */
    struct Peaks
    {
        float input = 0.0f;
        float output = 0.0f;
    };

    /** Measures the input and the output of a piece, given where its samples lie, for a caller
        that gates the piece as it measures it: measurePeaks (from, to) is called for each span of
        samples that lies in one slice, in order, and returns their peaks (magnitudes, passing over
        samples that are not numbers), which are added to the slice's.
    */
    template <typename MeasurePeaks>
    void measureBoth (const PiecePosition& position, MeasurePeaks&& measurePeaks) noexcept
    {
        forEachSlice (position, [&] (int index, int from, int to) noexcept
                      { store (index, measurePeaks (from, to)); });
    }

private:
    /** Adds a span's peaks to the slice's and stores them. */
    void store (int index, Peaks peaks) noexcept
    {
        if (index != measuredSlice)
        {
            measuredSlice = index;
            slicePeaks = {};
        }

        slicePeaks.input = std::max (slicePeaks.input, peaks.input);
        slicePeaks.output = std::max (slicePeaks.output, peaks.output);
        levels->setInput (index, slicePeaks.input);
        levels->setOutput (index, slicePeaks.output);
    }

    /** Calls visit (slice index, from, to) for each span of the piece's samples that lies in one
        slice of a step of the pattern, in order.
    */
    template <typename Visit>
    void forEachSlice (const PiecePosition& position, Visit&& visit) const noexcept
    {
        const auto* fractions = position.fractions;

        for (int run = 0, start = 0; run < position.numRuns; ++run)
        {
            const auto runEnd = position.runEnds[run];
            const auto step = position.steps[start];

            for (auto from = start; from < runEnd;)
            {
                const auto slice = sliceOf (fractions[from]);
                // Most often the rest of the run lies within the slice.
                const auto restInSlice = slice == kLastSlice || (length > 1 && fractions[runEnd - 1] < sliceEnd (slice));
                const auto to = restInSlice ? runEnd : std::max (from + 1, endOfSlice (fractions, from, runEnd, slice));

                if (step >= 0 && step < kNumSteps)
                    visit (SliceLevels::sliceIndex (step, slice), from, to);

                from = to;
            }

            start = runEnd;
        }
    }

    static constexpr int kLastSlice = SliceLevels::kSlicesPerStep - 1;

    /** The fraction of a step at which each slice ends. */
    static constexpr std::array<float, SliceLevels::kSlicesPerStep> kSliceEnds = []
    {
        std::array<float, SliceLevels::kSlicesPerStep> ends {};

        for (std::size_t slice = 0; slice < ends.size(); ++slice)
            ends[slice] = (float) (slice + 1) / (float) SliceLevels::kSlicesPerStep;

        return ends;
    }();

    static float sliceEnd (int slice) noexcept { return kSliceEnds[(std::size_t) slice]; }

    /** The slice of a step that a fraction of it falls in (0 also for a fraction that is not a number). */
    static int sliceOf (float fraction) noexcept
    {
        constexpr auto slices = SliceLevels::kSlicesPerStep;
        const auto scaled = fraction * (float) slices;
        return scaled >= 1.0f ? std::min ((int) std::min (scaled, (float) slices), slices - 1) : 0;
    }

    /** The end of the samples from start on (before end) that lie in slice `slice` of their step. */
    int endOfSlice (const float* fractions, int start, int end, int slice) const noexcept;

    SliceLevels* levels = nullptr;
    bool measuring = false;
    bool clearPending = true;
    int pattern = -1;
    int length = 0;
    int measuredSlice = -1; // the slice being measured, and its peaks so far
    Peaks slicePeaks;
};
} // namespace korvalith
