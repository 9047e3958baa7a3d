#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace korvalith
{
/** Number of patterns held at once. */
constexpr int kNumPatterns = 8;

/** Stored steps of every pattern. */
constexpr int kNumSteps = 32;

/** Total elements: the eight lengths, then 8 x 32 gates. */
constexpr int kPatternBankSize = kNumPatterns + kNumPatterns * kNumSteps;

/** Flat index of the length of pattern p. */
constexpr int lengthIndex (int pattern) noexcept { return pattern; }

/** Flat index of the gate of step s of pattern p. */
constexpr int gateIndex (int pattern, int step) noexcept { return kNumPatterns + kNumSteps * pattern + step; }

/** Start value of every pattern length. */
constexpr float kDefaultPatternLength = 32.0f;

/** Start value of every gate (step on). */
constexpr float kDefaultGate = 1.0f;

/** All eight patterns: lengths at indices 0..7, then the gates of pattern p, step s at
    8 + 32 p + s. Every element is atomic on its own; there is no lock over the whole bank.
*/
using PatternBank = std::array<std::atomic<float>, kPatternBankSize>;

/** Fills a bank with its start values: every length 32, every gate on. */
inline void fillWithStartValues (PatternBank& bank) noexcept
{
    for (int p = 0; p < kNumPatterns; ++p)
    {
        bank[(std::size_t) lengthIndex (p)].store (kDefaultPatternLength);

        for (int s = 0; s < kNumSteps; ++s)
            bank[(std::size_t) gateIndex (p, s)].store (kDefaultGate);
    }
}
} // namespace korvalith
