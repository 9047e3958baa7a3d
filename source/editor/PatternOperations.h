#pragma once

#include "core/PatternBank.h"

#include <array>
#include <atomic>

namespace korvalith
{
/** The pattern menu's operations, as plain functions on the pattern bank.

    Every function works on one pattern of the bank given by its first element, reads with
    atomic loads and writes one element at a time with atomic stores. A null bank or a pattern
    index outside 0..7 makes every function do nothing.

    The operations are defined for lengths 1..32. A length read from outside data can be anything
    (0, negative, huge, not a number); the operations then use the nearest length in 1..32 (see
    usablePatternLength), so they never divide by zero, never index outside the pattern and never
    store a length outside 1..32.
*/
namespace PatternOperations
{
    /** The generator used by Evolve and Randomize: returns values in 0..2147483647. */
    using RandomSource = int (*)();

    /** One copied pattern: the menu's private clipboard. */
    struct Clipboard
    {
        bool empty = true;
        std::array<float, kNumSteps> gates {};
        float length = 32.0f;
    };

    /** A stored length as the number of steps that play: truncated, and brought into 1..32
        (below 1 gives 1; 32 or more, or a value that is not a number, gives 32).
    */
    int usablePatternLength (float storedLength) noexcept;

    /** Copies the pattern's stored length (not truncated) and all 32 gates. */
    void copyPattern (const std::atomic<float>* bank, int pattern, Clipboard& clipboard) noexcept;

    /** Writes the clipboard's length, then its 32 gates; does nothing while it is empty. */
    void pastePattern (std::atomic<float>* bank, int pattern, const Clipboard& clipboard) noexcept;

    /** Turns every step on; the length stays. */
    void resetPattern (std::atomic<float>* bank, int pattern) noexcept;

    /** Turns off every step at or beyond the length. */
    void trimPattern (std::atomic<float>* bank, int pattern) noexcept;

    /** Flips the gates of the steps below the length. */
    void invertPattern (std::atomic<float>* bank, int pattern) noexcept;

    /** Reverses the order of the steps below the length. */
    void reversePattern (std::atomic<float>* bank, int pattern) noexcept;

    /** Flips each of the 32 steps when the generator draws below a tenth of its range. */
    void evolvePattern (std::atomic<float>* bank, int pattern, RandomSource random) noexcept;

    /** Sets each of the 32 steps on or off with equal chance. */
    void randomizePattern (std::atomic<float>* bank, int pattern, RandomSource random) noexcept;

    /** Rotates the steps below the length by one towards step 0. */
    void rotatePatternLeft (std::atomic<float>* bank, int pattern) noexcept;

    /** Rotates the steps below the length by one away from step 0. */
    void rotatePatternRight (std::atomic<float>* bank, int pattern) noexcept;

    /** Repeats the steps below the length over the whole pattern and extends the length to the
        largest multiple of it that fits in 32 steps.
    */
    void loopPattern (std::atomic<float>* bank, int pattern) noexcept;
} // namespace PatternOperations
} // namespace korvalith
