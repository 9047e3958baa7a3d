#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace korvalith::host
{
/** Sample formats a render can be written in. */
enum class SampleFormat
{
    float32,
    pcm24,
    pcm16
};

juce::String getSampleFormatName (SampleFormat format);
bool parseSampleFormatName (const juce::String& text, SampleFormat& format);

/** Reads a whole audio file (WAV, AIFF, FLAC or Ogg Vorbis). Returns false with a message when
    the file is missing, unreadable, empty or not audio.
*/
bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& destination, double& sampleRate, juce::String& error);

/** Writes a WAV file. Returns false with a message when the file cannot be written. */
bool writeWaveFile (const juce::File& file,
                    const juce::AudioBuffer<float>& source,
                    double sampleRate,
                    SampleFormat format,
                    juce::String& error);
} // namespace korvalith::host
