/*
 * Edits one pattern of the shared bank in place. Each operation first rejects an unusable bank or
 * index, then brings the stored length into range if it needs one, and only then touches the
 * gates. Operations that move steps work from a local snapshot, so that no source is overwritten
 * before it is read. Single loads and stores are atomic but an operation is not, so a concurrent
 * reader can see a pattern that is half edited.
 */
#include "PatternOperations.h"

#include <cmath>
#include <cstddef>

namespace korvalith
{
namespace PatternOperations
{
    namespace
    {
        /** A draw below this (compared as floats) flips a step in Evolve: a tenth of the
            generator's range, 2147483647 / 10 as the nearest float.
        */
        constexpr float kEvolveThreshold = 214748368.0f;

        /** Scales a draw of the generator into 0..1 for Randomize: 2^-31. */
        constexpr float kRandomizeScale = 0x1p-31f;

        // Has to pass before any of the helpers below is used, since they index the bank without
        // checking.
        bool isUsable (const std::atomic<float>* bank, int pattern) noexcept
        {
            return bank != nullptr && pattern >= 0 && pattern < kNumPatterns;
        }

        std::atomic<float>& gate (std::atomic<float>* bank, int pattern, int step) noexcept
        {
            return bank[(std::size_t) gateIndex (pattern, step)];
        }

        float readGate (const std::atomic<float>* bank, int pattern, int step) noexcept
        {
            return bank[(std::size_t) gateIndex (pattern, step)].load();
        }

        // The result lies in 1..32, so callers can use length - 1 as a step index and divide by
        // the length.
        int readLength (const std::atomic<float>* bank, int pattern) noexcept
        {
            return usablePatternLength (bank[(std::size_t) lengthIndex (pattern)].load());
        }

        using Steps = std::array<float, kNumSteps>;

        Steps readAllGates (const std::atomic<float>* bank, int pattern) noexcept
        {
            Steps steps {};

            for (int s = 0; s < kNumSteps; ++s)
                steps[(std::size_t) s] = readGate (bank, pattern, s);

            return steps;
        }
    } // namespace

    int usablePatternLength (float storedLength) noexcept
    {
        // Tested first because such a value fails both comparisons below and would reach the cast,
        // where its conversion to int is undefined.
        if (std::isnan (storedLength))
            return kNumSteps;

        if (storedLength < 1.0f)
            return 1;

        // Also stops values too large for an int before the cast. What remains is truncated, so
        // 5.9 gives 5, while 0.5 was already raised to 1 and 32.7 gives 32 here.
        if (storedLength >= (float) kNumSteps)
            return kNumSteps;

        return (int) storedLength;
    }

    void copyPattern (const std::atomic<float>* bank, int pattern, Clipboard& clipboard) noexcept
    {
        if (! isUsable (bank, pattern))
            return;

        clipboard.length = bank[(std::size_t) lengthIndex (pattern)].load();
        clipboard.gates = readAllGates (bank, pattern);
        clipboard.empty = false;
    }

    void pastePattern (std::atomic<float>* bank, int pattern, const Clipboard& clipboard) noexcept
    {
        if (! isUsable (bank, pattern) || clipboard.empty)
            return;

        // A copied length that truncates into 1..32 is pasted as it was; anything else (it can
        // only have come from loaded data) is pasted as the length that actually plays.
        const auto copied = clipboard.length;
        // The upper bound is 33, not 32, because 32.5 still truncates to 32 and is kept as it is.
        // A copied 33 is stored as 32, and a value that is not a number fails the test and also
        // becomes 32.
        const auto inRange = copied >= 1.0f && copied < (float) (kNumSteps + 1);
        bank[(std::size_t) lengthIndex (pattern)].store (inRange ? copied : (float) usablePatternLength (copied));

        for (int s = 0; s < kNumSteps; ++s)
            gate (bank, pattern, s).store (clipboard.gates[(std::size_t) s]);
    }

    void resetPattern (std::atomic<float>* bank, int pattern) noexcept
    {
        if (! isUsable (bank, pattern))
            return;

        for (int s = 0; s < kNumSteps; ++s)
            gate (bank, pattern, s).store (1.0f);
    }

    void trimPattern (std::atomic<float>* bank, int pattern) noexcept
    {
        if (! isUsable (bank, pattern))
            return;

        const auto length = readLength (bank, pattern);

        // Runs from step 31 down to the length: a length of 5 clears steps 31 to 5, and a length
        // of 32 clears nothing.
        for (int s = kNumSteps - 1; s >= length; --s)
            gate (bank, pattern, s).store (0.0f);
    }

    void invertPattern (std::atomic<float>* bank, int pattern) noexcept
    {
        if (! isUsable (bank, pattern))
            return;

        const auto length = readLength (bank, pattern);

        // Subtracting from 1 swaps 0 and 1 and mirrors anything between, so 0.25 becomes 0.75.
        for (int s = 0; s < length; ++s)
            gate (bank, pattern, s).store (1.0f - readGate (bank, pattern, s));
    }

    void reversePattern (std::atomic<float>* bank, int pattern) noexcept
    {
        if (! isUsable (bank, pattern))
            return;

        const auto length = readLength (bank, pattern);
        // Writing in place would overwrite the second half before it is read. With length 4, gates
        // a b c d become d c b a, and steps 4 to 31 keep their values.
        const auto scratch = readAllGates (bank, pattern);

        for (int k = 0; k < length; ++k)
            gate (bank, pattern, length - 1 - k).store (scratch[(std::size_t) k]);
    }

    void evolvePattern (std::atomic<float>* bank, int pattern, RandomSource random) noexcept
    {
        if (! isUsable (bank, pattern) || random == nullptr)
            return;

        for (int s = 0; s < kNumSteps; ++s)
        {
            // Drawn for every step whether or not it flips, so a call always takes 32 values from
            // the generator. The length plays no part, and steps beyond it can change too.
            const auto draw = random();

            if ((float) draw < kEvolveThreshold)
                gate (bank, pattern, s).store (1.0f - readGate (bank, pattern, s));
        }
    }

    void randomizePattern (std::atomic<float>* bank, int pattern, RandomSource random) noexcept
    {
        if (! isUsable (bank, pattern) || random == nullptr)
            return;

        // Rounding splits the scaled draw at one half: 536870912 scales to 0.25 and gives 0,
        // 1610612736 scales to 0.75 and gives 1. The largest draw becomes 2^31 as a float, scales
        // to exactly 1 and stays a valid gate.
        for (int s = 0; s < kNumSteps; ++s)
            gate (bank, pattern, s).store (std::round ((float) random() * kRandomizeScale));
    }

    void rotatePatternLeft (std::atomic<float>* bank, int pattern) noexcept
    {
        if (! isUsable (bank, pattern))
            return;

        const auto scratch = readAllGates (bank, pattern);
        const auto length = readLength (bank, pattern);

        for (int k = 0; k < length - 1; ++k)
            gate (bank, pattern, k).store (scratch[(std::size_t) k + 1]);

        // Step 0 was overwritten by the loop, so its old value comes from the snapshot: a b c d
        // becomes b c d a. With length 1 the loop is skipped and the step gets its own value back.
        gate (bank, pattern, length - 1).store (scratch[0]);
    }

    void rotatePatternRight (std::atomic<float>* bank, int pattern) noexcept
    {
        if (! isUsable (bank, pattern))
            return;

        const auto scratch = readAllGates (bank, pattern);
        const auto length = readLength (bank, pattern);

        // The last playing step wraps to the front, so a b c d becomes d a b c. With length 1 this
        // stores the step onto itself.
        gate (bank, pattern, 0).store (scratch[(std::size_t) length - 1]);

        for (int k = 1; k < length; ++k)
            gate (bank, pattern, k).store (scratch[(std::size_t) k - 1]);
    }

    void loopPattern (std::atomic<float>* bank, int pattern) noexcept
    {
        if (! isUsable (bank, pattern))
            return;

        auto scratch = readAllGates (bank, pattern);
        const auto length = readLength (bank, pattern);

        // Copies start at multiples of the length and read only the first steps, which are never
        // overwritten. Length 5 fills from 5, 10, 15, 20, 25 and 30; the inner bound cuts the last
        // copy off after step 31.
        if (length <= kNumSteps - 1)
            for (int b = length; b <= kNumSteps - 1; b += length)
                for (int t = 0; t < length && b + t <= kNumSteps - 1; ++t)
                    scratch[(std::size_t) (b + t)] = scratch[(std::size_t) t];

        for (int s = 0; s < kNumSteps; ++s)
            gate (bank, pattern, s).store (scratch[(std::size_t) s]);

        // Length 5 leaves a remainder of 2 and gives 30, six whole repeats. Length 20 leaves 12
        // and stays 20, although steps 20 to 31 now hold a copy of steps 0 to 11.
        const auto looped = (int) ((float) kNumSteps - std::fmod ((float) kNumSteps, (float) length));
        bank[(std::size_t) lengthIndex (pattern)].store ((float) looped);
    }
} // namespace PatternOperations
} // namespace korvalith
