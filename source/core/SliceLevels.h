#pragma once

#include "PatternBank.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>

namespace korvalith
{
/** The levels of the audio over the last pass of the playing pattern, per slice of each step:
    the peak of the input and of the gated output, written by the audio thread and read by the
    editor, with no lock. Every value is atomic on its own, like the pattern bank: a reader may see
    one slice of a new pass beside one of the last, never a torn value.

    The audio thread measures only while a view is shown (addViewer), so an editor that does
    not show the levels costs the audio thread nothing.
*/
class SliceLevels
{
public:
    /** Slices each step is cut into. */
    static constexpr int kSlicesPerStep = 8;

    /** Slices of a whole pattern of 32 steps. */
    static constexpr int kNumSlices = kNumSteps * kSlicesPerStep;

    /** Index of slice i of step s. */
    static constexpr int sliceIndex (int step, int slice) noexcept { return step * kSlicesPerStep + slice; }

    /** Levels as they are read: peaks, finite and at least 0. */
    struct Level
    {
        float input = 0.0f;
        float output = 0.0f;
    };

    //==============================================================================
    // Message thread

    /** A view that shows the levels counts itself in for as long as it is shown. */
    void addViewer() noexcept { viewers.fetch_add (1, std::memory_order_relaxed); }
    void removeViewer() noexcept { viewers.fetch_sub (1, std::memory_order_relaxed); }

    /** The levels of a slice (0..kNumSlices - 1), each finite and at least 0. */
    Level getLevel (int index) const noexcept;

    /** The pattern the levels belong to (0..7), or -1 before anything was measured. */
    int getPattern() const noexcept { return pattern.load (std::memory_order_relaxed); }

    /** The length of that pattern when it was last measured (1..32). */
    int getLength() const noexcept { return length.load (std::memory_order_relaxed); }

    //==============================================================================
    // Audio thread

    /** True while at least one view shows the levels. */
    bool isShown() const noexcept { return viewers.load (std::memory_order_relaxed) > 0; }

    /** Stores the levels of a slice (a value that is not finite is read back as 0). */
    void setInput (int index, float peak) noexcept { store (inputs, index, peak); }
    void setOutput (int index, float peak) noexcept { store (outputs, index, peak); }

    /** Sets every level of the steps from firstStep on to 0. */
    void clearFrom (int firstStep) noexcept;

    /** Notes which pattern, of which length, the levels stored from now on belong to. */
    void setPattern (int newPattern, int newLength) noexcept;

private:
    static void store (std::array<std::atomic<float>, kNumSlices>& peaks, int index, float peak) noexcept
    {
        if (index >= 0 && index < kNumSlices)
            peaks[(std::size_t) index].store (peak, std::memory_order_relaxed);
    }

    std::atomic<int> viewers { 0 };
    std::atomic<int> pattern { -1 };
    std::atomic<int> length { kNumSteps };
    std::array<std::atomic<float>, kNumSlices> inputs {};
    std::array<std::atomic<float>, kNumSlices> outputs {};
};
} // namespace korvalith
