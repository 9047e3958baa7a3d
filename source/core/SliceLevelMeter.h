#pragma once

#include "SliceLevels.h"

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

    /** Measures a piece, given where its samples lie and its two channels (the right one may be
        null, or the left one for a mono input).
    */
    void measureInput (const PiecePosition& position, const float* left, const float* right) noexcept;
    void measureOutput (const PiecePosition& position, const float* left, const float* right) noexcept;

private:
    /** The slice being measured and its peak so far. */
    struct Peak
    {
        int index = -1;
        float value = 0.0f;
    };

    template <bool isInput>
    void measure (Peak& peak, const PiecePosition& position, const float* left, const float* right) noexcept;

    /** The end of the samples from start on (before end) that lie in slice `slice` of their step. */
    int endOfSlice (const float* fractions, int start, int end, int slice) const noexcept;

    SliceLevels* levels = nullptr;
    bool measuring = false;
    bool clearPending = true;
    int pattern = -1;
    int length = 0;
    Peak input;
    Peak output;
};
} // namespace korvalith
