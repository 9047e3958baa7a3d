#pragma once

#include "ExactlyEqual.h"

#include <array>
#include <cstddef>

namespace korvalith
{
/** Coefficient of a one-pole smoother with time constant timeSeconds at the sample period
    sampleReciprocal (seconds): 1 - (1 - period / time)^5, in 32-bit floats.

    A period longer than the time (a sample rate far below any the plug-in is run at) gives the
    coefficient 1, i.e. no smoothing, instead of a value above 1 that would make the smoother
    oscillate or diverge.
*/
inline float smoothingCoefficient (float sampleReciprocal, float timeSeconds) noexcept
{
    auto x = 1.0f - sampleReciprocal / timeSeconds;
    x = x > 0.0f ? x : 0.0f;
    const auto squared = x * x;
    return 1.0f - (squared * squared) * x;
}

/** Glides a parameter value toward its target, one value per sample, so that automation and
    control changes do not click.

    Plain values, audio thread only.
*/
class ParameterSmoother
{
public:
    /** Smoothing time of the gate parameters. */
    static constexpr float kSmoothingSeconds = 0.25f;

    /** Sets the coefficient for kSmoothingSeconds at a sample rate. */
    void setSampleRate (double sampleRate) noexcept;

    /** Makes the next fill() start from its target instead of gliding from the current value. */
    void restart() noexcept { started = false; }

    /** Writes numSamples smoothed values toward target into lane (none when numSamples is 0, but
        a smoother not started still starts). Returns true when every value written is the same.
    */
    bool fill (float* lane, int numSamples, float target) noexcept;

    float coefficient = 0.0f;
    float current = 0.0f;
    bool started = false;
};

/** fill() for several smoothers at once, with exactly the values each fill() would write. When any
    of them glides, all run side by side in one loop (a settled smoother keeps its value there,
    since (target - target) x c + target is target), so their glides cost about as much as one.
    Returns for each smoother whether every value of its lane is the same.
*/
template <std::size_t count>
std::array<bool, count> fillSmoothers (const std::array<ParameterSmoother*, count>& smoothers,
                                       const std::array<float*, count>& lanes,
                                       const std::array<float, count>& targets,
                                       int numSamples) noexcept
{
    std::array<bool, count> constant {};
    auto anyGliding = false;

    for (std::size_t k = 0; k < count; ++k)
    {
        if (! smoothers[k]->started)
        {
            smoothers[k]->current = targets[k];
            smoothers[k]->started = true;
        }

        anyGliding = anyGliding || ! exactlyEqual (targets[k], smoothers[k]->current);
    }

    if (! anyGliding || numSamples <= 0)
    {
        for (std::size_t k = 0; k < count; ++k)
            constant[k] = smoothers[k]->fill (lanes[k], numSamples, targets[k]);

        return constant;
    }

    std::array<float, count> values {};
    std::array<float, count> coefficients {};

    for (std::size_t k = 0; k < count; ++k)
    {
        values[k] = smoothers[k]->current;
        coefficients[k] = smoothers[k]->coefficient;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (std::size_t k = 0; k < count; ++k)
        {
            values[k] = (targets[k] - values[k]) * coefficients[k] + values[k];
            lanes[k][i] = values[k];
        }
    }

    for (std::size_t k = 0; k < count; ++k)
    {
        smoothers[k]->current = values[k];
        constant[k] = exactlyEqual (lanes[k][0], values[k]); // each glide is monotonic
    }

    return constant;
}
} // namespace korvalith
