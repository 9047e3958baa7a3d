#include "ParameterSmoother.h"

namespace korvalith
{
void ParameterSmoother::setSampleRate (double sampleRate) noexcept
{
    coefficient = smoothingCoefficient (1.0f / (float) sampleRate, kSmoothingSeconds);
}

bool ParameterSmoother::fill (float* lane, int numSamples, float target) noexcept
{
    start (target);

    if (isSettled (target))
    {
        for (int i = 0; i < numSamples; ++i)
            lane[i] = current;

        return true;
    }

    auto value = current;

    for (int i = 0; i < numSamples; ++i)
    {
        value = glide (value, target, coefficient);
        lane[i] = value;
    }

    current = value;

    // The glide is monotonic, so a value that did not move means every value is the same.
    return numSamples == 0 || exactlyEqual (lane[0], value);
}
} // namespace korvalith
