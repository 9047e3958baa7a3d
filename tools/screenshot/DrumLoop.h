#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

namespace korvalith::screenshot
{
/** A synthetic one-bar drum loop in 4/4: a kick on every beat, a snare on beats 2 and 4 and a
    closed hi-hat on every eighth, the same on both channels. Deterministic: a sample depends only
    on its position in the bar.
*/
class DrumLoop
{
public:
    DrumLoop (double sampleRateToUse, double bpm) :
        sampleRate (sampleRateToUse),
        beatSamples (sampleRateToUse * 60.0 / bpm)
    {
        juce::Random random (27);

        for (auto& value : noise)
            value = random.nextFloat() * 2.0f - 1.0f;
    }

    /** The loop's sample at a song position in samples. */
    float sampleAt (juce::int64 position) const
    {
        const auto inBar = std::fmod ((double) position, 4.0 * beatSamples);
        const auto beat = (int) (inBar / beatSamples);
        const auto sinceBeat = (inBar - beat * beatSamples) / sampleRate;
        const auto sinceEighth = std::fmod (inBar, beatSamples / 2.0) / sampleRate;
        const auto n = noise[(size_t) (position % (juce::int64) noise.size())];

        // Kick: a sine falling from 150 to 50 Hz.
        const auto kickPhase = juce::MathConstants<double>::twoPi * (50.0 * sinceBeat + 100.0 * 0.03 * (1.0 - std::exp (-sinceBeat / 0.03)));
        auto value = 0.8 * std::sin (kickPhase) * std::exp (-sinceBeat / 0.12);

        // Snare: noise and a 190 Hz tone.
        if (beat == 1 || beat == 3)
            value += (0.45 * n + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 190.0 * sinceBeat)) * std::exp (-sinceBeat / 0.08);

        // Hi-hat: noise, short.
        value += 0.18 * n * std::exp (-sinceEighth / 0.02);
        return (float) value;
    }

private:
    double sampleRate;
    double beatSamples;
    std::array<float, 4093> noise {};
};
} // namespace korvalith::screenshot
