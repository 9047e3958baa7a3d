/*
 * Reads whole audio files into float buffers and writes float buffers as WAV, with the sample
 * format chosen by name. Both directions check each stage in turn and return at the first failure
 * with a message that names the file. Reading loads everything into memory at once; writing
 * replaces the contents of an existing file.
 */
#include "WaveFiles.h"

namespace korvalith::host
{
juce::String getSampleFormatName (SampleFormat format)
{
    switch (format)
    {
        case SampleFormat::float32:
            return "float32";
        case SampleFormat::pcm24:
            return "pcm24";
        case SampleFormat::pcm16:
            return "pcm16";
    }

    return {};
}

bool parseSampleFormatName (const juce::String& text, SampleFormat& format)
{
    for (auto candidate : { SampleFormat::float32, SampleFormat::pcm24, SampleFormat::pcm16 })
    {
        // Names are compared through getSampleFormatName, so reading and printing a format cannot
        // drift apart. An unknown name leaves the caller's format unchanged.
        if (text == getSampleFormatName (candidate))
        {
            format = candidate;
            return true;
        }
    }

    return false;
}

bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& destination, double& sampleRate, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "cannot read the input " + file.getFullPathName() + ": no such file";
        return false;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        error = "cannot read the input " + file.getFullPathName() + ": not an audio file this tool reads (WAV, AIFF, FLAC, Ogg Vorbis)";
        return false;
    }

    if (reader->lengthInSamples <= 0 || reader->numChannels == 0)
    {
        error = "the input " + file.getFullPathName() + " holds no audio";
        return false;
    }

    // Buffers count samples in int, so this has to come before the cast below. The limit of
    // 1073741823 samples is about 6.2 hours at 48 kHz.
    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
    {
        error = "the input " + file.getFullPathName() + " is too long";
        return false;
    }

    const auto length = (int) reader->lengthInSamples;
    // The buffer takes the file's own channel count and length, so what it held before is gone
    // even if the read then fails.
    destination.setSize ((int) reader->numChannels, length);

    if (! reader->read (&destination, 0, length, 0, true, true))
    {
        error = "cannot read the audio of " + file.getFullPathName();
        return false;
    }

    // Set only after a successful read, so a failure leaves the caller's rate alone.
    sampleRate = reader->sampleRate;
    return true;
}

bool writeWaveFile (const juce::File& file,
                    const juce::AudioBuffer<float>& source,
                    double sampleRate,
                    SampleFormat format,
                    juce::String& error)
{
    // JUCE's WAV writer stores 32 bits as floating point and the smaller depths as integers, so
    // the bit count alone selects the format.
    const auto bits = format == SampleFormat::float32 ? 32 : format == SampleFormat::pcm24 ? 24
                                                                                           : 16;
    std::unique_ptr<juce::OutputStream> stream (new juce::FileOutputStream (file));

    if (! static_cast<juce::FileOutputStream&> (*stream).openedOk())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    // The stream opens at the end of an existing file; rewinding and truncating stop the new WAV
    // data from being appended to the old. The casts hold because the object was created as a
    // FileOutputStream just above.
    static_cast<juce::FileOutputStream&> (*stream).setPosition (0);
    static_cast<juce::FileOutputStream&> (*stream).truncate();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(),
                                                                          sampleRate,
                                                                          (unsigned int) source.getNumChannels(),
                                                                          bits,
                                                                          {},
                                                                          0));

    // createWriterFor takes the stream over only when it succeeds. On failure the unique_ptr still
    // owns it and closes the file on return, so the release has to stay below this check; without
    // the release, the stream would be deleted twice.
    if (writer == nullptr)
    {
        error = "cannot write a WAV file with these settings to " + file.getFullPathName();
        return false;
    }

    stream.release(); // the writer owns the stream now

    if (! writer->writeFromAudioSampleBuffer (source, 0, source.getNumSamples()))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    // Destroying the writer finishes the WAV header and closes the stream before success is
    // reported.
    writer.reset();
    return true;
}
} // namespace korvalith::host
