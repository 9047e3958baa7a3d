#pragma once

namespace korvalith
{
/** Two one-pole low-pass stages in series that round off the square edges of the gate. The lag
    time can change from sample to sample; the coefficient follows it at every sample.

    Plain values, audio thread only.
*/
class GateLagFilter
{
public:
    /** Stores the sample period for a sample rate. */
    void setSampleRate (double sampleRate) noexcept;

    /** Makes the next block start both stages from its first gain instead of gliding. */
    void restart() noexcept { started = false; }

    /** Smooths numSamples gains in place.
        @param gains            raw gains in, smoothed gains out
        @param lagSeconds       lag time of each sample; overwritten with the coefficients
        @param lagIsConstant    every element of lagSeconds is the same (one coefficient serves all)
    */
    void process (float* gains, float* lagSeconds, bool lagIsConstant, int numSamples) noexcept;

    float sampleReciprocal = 0.0f;
    float stage1 = 0.0f;
    float stage2 = 0.0f;
    bool started = false;
};
} // namespace korvalith
