#pragma once

namespace korvalith
{
/** Follows the host transport from block to block and decides when the step clock must be put
    back in line with the host position: on every start of playback, every jump of the host time,
    and every change of pattern length or step rate while the host plays.

    Plain values, audio thread only.
*/
class TransportTracker
{
public:
    /** Takes the transport of a new block and returns true when the clock must resynchronise.
        @param playing        the host transport is playing
        @param timeInSamples  host time at the block start
        @param numSamples     samples in this block
        @param length         pattern length used in this block
        @param ratio          step rate ratio used in this block
    */
    bool update (bool playing, double timeInSamples, int numSamples, int length, double ratio) noexcept;

    bool wasPlaying = false;
    double lastTimeInSamples = 0.0;
    int lastLength = 0;
    double lastRatio = 0.0;
};
} // namespace korvalith
