#include "GateLagFilter.h"

#include "ExactlyEqual.h"

namespace korvalith
{
void GateLagFilter::setSampleRate (double sampleRate) noexcept
{
    sampleReciprocal = 1.0f / (float) sampleRate;
}

int GateLagFilter::process (float* gains, float lagSeconds, int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0;

    start (gains[0]);

    const auto coefficient = coefficientFor (lagSeconds);
    auto first = stage1;
    auto second = stage2;
    auto sameFrom = numSamples - 1;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = gains[i];
        const auto previousFirst = first;
        const auto previousSecond = second;
        gains[i] = step (gain, coefficient, first, second);

        // Settled: the step is a function of the gain and the two stages alone, so while the gain
        // stays the same every further step gives this same result. (Equal values here are equal
        // bit for bit: after a step neither stage can be -0, since x - x and x + 0 give +0.)
        if (exactlyEqual (first, previousFirst) && exactlyEqual (second, previousSecond))
        {
            const auto settledAt = i;

            while (i + 1 < numSamples && exactlyEqual (gains[i + 1], gain))
                gains[++i] = second;

            if (i + 1 == numSamples)
                sameFrom = settledAt;
        }
    }

    stage1 = first;
    stage2 = second;
    return sameFrom;
}
} // namespace korvalith
