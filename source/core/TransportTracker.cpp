#include "TransportTracker.h"

#include "ExactlyEqual.h"

namespace korvalith
{
bool TransportTracker::update (bool playing, double timeInSamples, int numSamples, int length, double ratio) noexcept
{
    auto resynchronise = false;

    if (playing)
    {
        // The expected time is the previous block's start plus this block's sample count.
        const auto drift = timeInSamples - ((double) numSamples + lastTimeInSamples);

        resynchronise = ! wasPlaying
            || drift > 1.0
            || drift < -1.0
            || length != lastLength
            || ! exactlyEqual (ratio, lastRatio);
    }

    lastRatio = ratio;
    wasPlaying = playing;
    lastLength = length;
    lastTimeInSamples = timeInSamples;
    return resynchronise;
}
} // namespace korvalith
