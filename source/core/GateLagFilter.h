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

    /** Smooths numSamples gains in place at one lag time. Once both stages have settled on a gain
        (a sample leaves them where they were), the rest of that gain's stretch is written without
        running the stages: they would stay where they are.
    */
    void process (float* gains, float lagSeconds, int numSamples) noexcept;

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

    /** One sample through both stages; returns the smoothed gain. */
    static float step (float gain, float coefficient, float& first, float& second) noexcept
    {
        first = (gain - first) * coefficient + first;
        second = (first - second) * coefficient + second;
        return second;
    }

    float sampleReciprocal = 0.0f;
    float stage1 = 0.0f;
    float stage2 = 0.0f;
    bool started = false;
};
} // namespace korvalith
