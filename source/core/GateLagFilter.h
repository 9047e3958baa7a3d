#pragma once

#include "ParameterSmoother.h"

namespace korvalith
{
/** Two one-pole low-pass stages in series that round off the square edges of the gate. While the
    lag time glides, the engine runs step() with a coefficient per sample; at one lag time it runs
    process().

    Plain values, audio thread only.
*/
class GateLagFilter
{
public:
    /** Stores the sample period for a sample rate. */
    void setSampleRate (double sampleRate) noexcept;

    /** Makes the next block start both stages from its first gain instead of gliding. */
    void restart() noexcept { started = false; }

    /** Smooths numSamples gains in place at one lag time. Once both stages have settled on a gain
        (a sample leaves them where they were), the rest of that gain's stretch is written without
        running the stages: they would stay where they are.

        Returns where the gains' last stretch of one value starts: from that sample to the end
        every gain is the same (at worst the last sample alone; 0 for no samples).
    */
    int process (float* gains, float lagSeconds, int numSamples) noexcept;

    /** Starts both stages from a gain if the filter has not started yet. */
    void start (float gain) noexcept
    {
        if (! started)
        {
            stage1 = gain;
            stage2 = gain;
            started = true;
        }
    }

    /** One sample through both stages (each the smoothers' one-pole glide); returns the smoothed
        gain. Every path of the filter runs this.
    */
    static float step (float gain, float coefficient, float& first, float& second) noexcept
    {
        first = ParameterSmoother::glide (first, gain, coefficient);
        second = ParameterSmoother::glide (second, first, coefficient);
        return second;
    }

    /** The coefficient of a lag time at this filter's sample rate. */
    float coefficientFor (float lagSeconds) const noexcept { return smoothingCoefficient (sampleReciprocal, lagSeconds); }

    float sampleReciprocal = 0.0f;
    float stage1 = 0.0f;
    float stage2 = 0.0f;
    bool started = false;
};
} // namespace korvalith
