#pragma once

#include "HostedPlugin.h"

#include <functional>

namespace korvalith::host
{
/** What the host transport does during a render. */
enum class TransportMode
{
    playing,
    stopped,
    looping
};

/** The host transport of a render: tempo, start position and, when looping, the loop range.
    Positions are in quarter notes; bars have `beatsPerBar` quarter notes.
*/
struct TransportSettings
{
    TransportMode mode = TransportMode::playing;
    double bpm = 120.0;
    double startPpq = 0.0;
    double loopStartPpq = 0.0;
    double loopEndPpq = 16.0;
    int beatsPerBar = 4;
};

/** The song position from block to block, as a DAW's transport reports it: it advances while
    playing, stands still while stopped, and jumps from the loop end back to the loop start
    (a block never spans the jump).
*/
class TransportScript
{
public:
    TransportScript (const TransportSettings& settings, double sampleRate);

    /** Length of the next block: `maximum`, shortened so that it ends at a loop end. */
    int getNextBlockLength (int maximum) const noexcept;

    /** The position at the start of the next block. */
    void fillPosition (FixedPlayHead& playHead) const;

    /** Moves past a block of `numSamples`. */
    void advance (int numSamples) noexcept;

    juce::int64 getSongSample() const noexcept { return songSample; }
    juce::int64 getLoopStartSample() const noexcept { return loopStartSample; }
    juce::int64 getLoopEndSample() const noexcept { return loopEndSample; }

private:
    double getPpq() const noexcept;

    TransportSettings settings;
    double sampleRate;
    double samplesPerQuarter;
    juce::int64 songSample = 0;
    juce::int64 loopStartSample = 0;
    juce::int64 loopEndSample = 0;
};

/** Called during a render with the part done, 0 to 1. */
using ProgressCallback = std::function<void (double)>;

/** Renders `input` (one channel per plug-in input) through the plug-in into `output`, which is
    resized to the plug-in's output channels and the input's length. Blocks are the plug-in's
    maximum block size, shortened at loop ends.
*/
void renderOffline (HostedPlugin& plugin,
                    const juce::AudioBuffer<float>& input,
                    juce::AudioBuffer<float>& output,
                    const TransportSettings& transport,
                    const ProgressCallback& progress = {});
} // namespace korvalith::host
