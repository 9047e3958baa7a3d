#pragma once

#include <cstdint>

namespace korvalith
{
/** The first index after start whose step differs from the step at start (or numSamples): the
    end of a run of samples that play the same step.
*/
inline int endOfStepRun (const std::int32_t* steps, int start, int numSamples) noexcept
{
    const auto step = steps[start];
    auto end = start + 1;

    // Eight at a time while all are the same (a loop the compiler turns into vector compares).
    constexpr int chunk = 8;

    while (end + chunk <= numSamples)
    {
        std::int32_t difference = 0;

        for (int i = 0; i < chunk; ++i)
            difference |= steps[end + i] ^ step;

        if (difference != 0)
            break;

        end += chunk;
    }

    while (end < numSamples && steps[end] == step)
        ++end;

    return end;
}
/** Writes the end of every run of equal steps among the first numSamples steps into runEnds (at
    most numSamples of them, in order; the last is numSamples) and returns how many there are.
*/
inline int findStepRuns (const std::int32_t* steps, int numSamples, std::int32_t* runEnds) noexcept
{
    auto numRuns = 0;

    for (int start = 0; start < numSamples;)
    {
        start = endOfStepRun (steps, start, numSamples);
        runEnds[numRuns++] = start;
    }

    return numRuns;
}
} // namespace korvalith
