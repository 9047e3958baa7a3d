#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace enginetests
{
/** A host play head whose position the test sets. */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        return position;
    }

    /** The host plays (or stands) at a song sample, with position, tempo and time all given. */
    void setSongSample (juce::int64 sample, double bpm, double sampleRate, bool playing)
    {
        position.setTimeInSamples (sample);
        position.setPpqPosition ((double) sample / sampleRate * bpm / 60.0);
        position.setBpm (bpm);
        position.setIsPlaying (playing);
    }

    PositionInfo position;
    bool hasPosition = true;
};
} // namespace enginetests
