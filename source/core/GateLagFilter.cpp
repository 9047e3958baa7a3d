#include "GateLagFilter.h"

#include "ParameterSmoother.h"

namespace korvalith
{
void GateLagFilter::setSampleRate (double sampleRate) noexcept
{
    sampleReciprocal = 1.0f / (float) sampleRate;
}

void GateLagFilter::process (float* gains, float* lagSeconds, bool lagIsConstant, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (! started)
    {
        stage1 = gains[0];
        stage2 = gains[0];
        started = true;
    }

    auto first = stage1;
    auto second = stage2;

    if (lagIsConstant)
    {
        const auto coefficient = smoothingCoefficient (sampleReciprocal, lagSeconds[0]);

        for (int i = 0; i < numSamples; ++i)
        {
            first = (gains[i] - first) * coefficient + first;
            second = (first - second) * coefficient + second;
            gains[i] = second;
        }
    }
    else
    {
        const auto period = sampleReciprocal;

        for (int i = 0; i < numSamples; ++i)
            lagSeconds[i] = smoothingCoefficient (period, lagSeconds[i]);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto coefficient = lagSeconds[i];
            first = (gains[i] - first) * coefficient + first;
            second = (first - second) * coefficient + second;
            gains[i] = second;
        }
    }

    stage1 = first;
    stage2 = second;
}
} // namespace korvalith
