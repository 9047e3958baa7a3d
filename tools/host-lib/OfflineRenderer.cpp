/*
 * Renders a whole buffer through a hosted plug-in, block by block, while a scripted transport
 * supplies the song position. For each block the script first gives the length, then fills the
 * play head, and advances only after processing, because the position describes the block's start.
 * Song time is counted in whole samples and quarter notes are derived from it, so rounding errors
 * do not add up from block to block.
 */
#include "OfflineRenderer.h"

namespace korvalith::host
{
// At 48000 Hz and 120 bpm a quarter note lasts 60 * 48000 / 120 = 24000 samples, so a loop end at
// 16 quarters falls on sample 384000. The tempo must not be zero.
TransportScript::TransportScript (const TransportSettings& settingsToUse, double rate) :
    settings (settingsToUse),
    sampleRate (rate),
    samplesPerQuarter (60.0 * rate / settingsToUse.bpm)
{
    songSample = (juce::int64) std::llround (settings.startPpq * samplesPerQuarter);
    loopStartSample = (juce::int64) std::llround (settings.loopStartPpq * samplesPerQuarter);
    loopEndSample = (juce::int64) std::llround (settings.loopEndPpq * samplesPerQuarter);
}

int TransportScript::getNextBlockLength (int maximum) const noexcept
{
    // With the loop end at 384000 and the song at 383900, a maximum of 512 is cut to 100. An empty
    // or reversed loop, or a song already at or past the end, gets full blocks.
    if (settings.mode == TransportMode::looping && songSample < loopEndSample && loopStartSample < loopEndSample)
        return (int) juce::jmin ((juce::int64) maximum, loopEndSample - songSample);

    return maximum;
}

double TransportScript::getPpq() const noexcept
{
    return (double) songSample / samplesPerQuarter;
}

void TransportScript::fillPosition (FixedPlayHead& playHead) const
{
    const auto ppq = getPpq();
    const auto barLength = (double) settings.beatsPerBar;

    juce::AudioPlayHead::PositionInfo position;
    position.setTimeInSamples (songSample);
    position.setTimeInSeconds ((double) songSample / sampleRate);
    position.setBpm (settings.bpm);
    position.setTimeSignature (juce::AudioPlayHead::TimeSignature { settings.beatsPerBar, 4 });
    position.setPpqPosition (ppq);
    // Rounds down to a bar line: 9.5 in bars of four gives 8, and a negative -1 gives -4.
    position.setPpqPositionOfLastBarStart (std::floor (ppq / barLength) * barLength);
    position.setIsPlaying (settings.mode != TransportMode::stopped);
    position.setIsLooping (settings.mode == TransportMode::looping);

    if (settings.mode == TransportMode::looping)
        position.setLoopPoints (juce::AudioPlayHead::LoopPoints { settings.loopStartPpq, settings.loopEndPpq });

    playHead.hasPosition = true;
    playHead.position = position;
}

void TransportScript::advance (int numSamples) noexcept
{
    if (settings.mode == TransportMode::stopped)
        return;

    // Remembered before moving, because only crossing the end causes a jump; a song that starts
    // past the loop simply plays on.
    const auto wasBeforeLoopEnd = songSample < loopEndSample;
    songSample += numSamples;

    if (settings.mode == TransportMode::looping && wasBeforeLoopEnd && songSample >= loopEndSample
        && loopStartSample < loopEndSample)
        songSample = loopStartSample + (songSample - loopEndSample);
}

//==============================================================================
void renderOffline (HostedPlugin& plugin,
                    const juce::AudioBuffer<float>& input,
                    juce::AudioBuffer<float>& output,
                    const TransportSettings& transport,
                    const ProgressCallback& progress)
{
    const auto numInputs = getNumInputChannels (plugin.getLayout());
    const auto numOutputs = getNumOutputChannels (plugin.getLayout());
    const auto numSamples = input.getNumSamples();
    jassert (input.getNumChannels() == numInputs);

    output.setSize (numOutputs, numSamples);
    juce::AudioBuffer<float> block (juce::jmax (numInputs, numOutputs), plugin.getMaximumBlockSize());

    TransportScript script (transport, plugin.getSampleRate());
    FixedPlayHead playHead;

    for (int start = 0; start < numSamples;)
    {
        const auto length = script.getNextBlockLength (juce::jmin (plugin.getMaximumBlockSize(), numSamples - start));
        // Reuses the memory allocated at the maximum size, so shortened blocks cost no new
        // allocation.
        block.setSize (block.getNumChannels(), length, false, false, true);
        // With mono-stereo, the second channel gets no input and would otherwise still hold the
        // previous block's output.
        block.clear();

        for (int channel = 0; channel < numInputs; ++channel)
            block.copyFrom (channel, 0, input, channel, start, length);

        script.fillPosition (playHead);
        plugin.process (block, playHead);
        script.advance (length);

        for (int channel = 0; channel < numOutputs; ++channel)
            output.copyFrom (channel, start, block, channel, 0, length);

        start += length;

        if (progress)
            progress ((double) start / (double) numSamples);
    }
}
} // namespace korvalith::host
