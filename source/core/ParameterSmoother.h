#pragma once

#include "ExactlyEqual.h"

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

    /** One sample of the glide: value moved toward target by the coefficient. A value at its
        target stays there exactly. This is also the one-pole step of the lag filter's stages.
    */
    static float glide (float value, float target, float coefficient) noexcept
    {
        return (target - value) * coefficient + value;
    }

    /** Starts a smoother not started yet at its target. */
    void start (float target) noexcept
    {
        if (! started)
        {
            current = target;
            started = true;
        }
    }

    /** True when one more glide step toward target leaves the value where it is, so that every
        further step would too: at the target, or stuck short of it where the step is below half a
        unit in the last place (or flushed to zero). A settled smoother's lane holds `current`.
    */
    bool isSettled (float target) const noexcept { return exactlyEqual (glide (current, target, coefficient), current); }

    /** Sets the coefficient for kSmoothingSeconds at a sample rate. */
    void setSampleRate (double sampleRate) noexcept;

    /** Makes the next fill() start from its target instead of gliding from the current value. */
    void restart() noexcept { started = false; }

    /** Writes numSamples smoothed values toward target into lane (none when numSamples is 0, but
        a smoother not started still starts), exactly the values of a glide step per sample.
        Returns true when every value written is the same.
    */
    bool fill (float* lane, int numSamples, float target) noexcept;

    float coefficient = 0.0f;
    float current = 0.0f;
    bool started = false;
};

} // namespace korvalith
