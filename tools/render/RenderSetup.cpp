/*
 * Prepares a render from the parsed options: first the input audio, then the plug-in's settings.
 * prepareInput reads the file or generates a signal and writes the sample rate and layout it
 * settles on back into the options, so they are final only after it returns. applySettings takes
 * the options as constant and changes the loaded plug-in instead. Both stop at the first problem
 * and describe it in a Failure, whose exit code separates unusable files from bad arguments.
 */
#include "RenderSetup.h"

#include "PresetDocument.h"
#include "persistence/PatternDocument.h"

#include <cmath>
#include <limits>

namespace korvalith::render
{
namespace
{
    /** Reads the input file; its sample rate becomes the render's and, unless one was given,
        its channels choose the layout.
    */
    bool readInputFile (RenderOptions& options, juce::AudioBuffer<float>& input, Failure& failure)
    {
        double fileRate = 0.0;

        if (! host::readAudioFile (options.input, input, fileRate, failure.message))
        {
            // The reader has already written the message, so only the exit code is added.
            failure.exitCode = exitMissingFile;
            return false;
        }

        if (input.getNumChannels() > 2)
        {
            failure = { exitMissingFile, "the input has " + juce::String (input.getNumChannels()) + " channels; the plug-in takes mono or stereo" };
            return false;
        }

        // A rate of 0 means none was given. The half hertz of tolerance forgives rounding: 44100
        // asked for a file at 44100.3 is accepted.
        if (options.sampleRate > 0.0 && std::abs (options.sampleRate - fileRate) > 0.5)
        {
            failure = { exitBadArguments, "the input runs at " + juce::String (fileRate, 0) + " Hz; this tool does not resample, so leave out --sample-rate or give " + juce::String (fileRate, 0) };
            return false;
        }

        // The file's own rate is used from here on, even where the given one differed slightly.
        options.sampleRate = fileRate;

        if (! options.hasLayout)
            options.layout = input.getNumChannels() == 1 ? host::ChannelLayout::mono : host::ChannelLayout::stereo;

        // A layout from the command line was not matched to the file, so its channel count is
        // checked before the buffer is used.
        const auto needed = host::getNumInputChannels (options.layout);

        if (input.getNumChannels() != needed)
        {
            failure = { exitBadArguments, "the " + host::getLayoutName (options.layout) + " layout takes " + juce::String (needed) + " input channel(s); the input has " + juce::String (input.getNumChannels()) };
            return false;
        }

        return true;
    }

    /** Hands the preset to the plug-in as a host state and checks that it took it. */
    bool applyPreset (const RenderOptions& options, host::HostedPlugin& plugin, Failure& failure)
    {
        juce::MemoryBlock state;

        if (! host::makeStateFromPreset (options.preset, state, failure.message))
        {
            failure.exitCode = exitMissingFile;
            return false;
        }

        plugin.setComponentState (state);

        // The plug-in refuses a document that is not well-formed XML as a whole; then it
        // does not report the preset as its current one.
        const auto taken = host::readStateDocument (plugin.getComponentState());

        // A missing document is tested first, as the attribute is read through the pointer. The
        // path must equal the preset's full path, so the state has to name it in that form.
        if (taken == nullptr || taken->getStringAttribute (kPresetPathAttribute) != options.preset.getFullPathName())
        {
            failure = { exitMissingFile, "the plug-in refused the preset " + options.preset.getFullPathName() + ": it is not well-formed XML" };
            return false;
        }

        return true;
    }
} // namespace

bool prepareInput (RenderOptions& options, juce::AudioBuffer<float>& input, Failure& failure)
{
    // The file has to be read first, because it settles the sample rate that the length below is
    // computed with.
    if (options.input != juce::File())
    {
        if (! readInputFile (options, input, failure))
            return false;
    }
    else if (options.sampleRate <= 0.0)
    {
        options.sampleRate = 48000.0;
    }

    // An explicit --seconds wins, then the file's own length, then the bars. Four bars of four
    // beats at 120 BPM last 4 * 4 * 60 / 120 = 8 s, which is 384000 samples at 48000 Hz.
    const auto length = options.seconds > 0.0
        ? options.seconds
        : options.input != juce::File()
        ? (double) input.getNumSamples() / options.sampleRate
        : options.bars * options.transport.beatsPerBar * 60.0 / options.transport.bpm;
    const auto numSamples = (int) std::llround (length * options.sampleRate);

    // Very short lengths round to no samples at all: 0.00001 s at 48000 Hz is 0.48 of a sample.
    if (numSamples < 1 || numSamples > std::numeric_limits<int>::max() / 4)
    {
        failure = { exitBadArguments, "the render would be " + juce::String (length) + " s long, which this tool cannot do" };
        return false;
    }

    if (options.input != juce::File())
    {
        // Keeps the audio already read and clears what is added, so a longer --seconds pads with
        // silence and a shorter one cuts the end.
        input.setSize (input.getNumChannels(), numSamples, true, true);
    }
    else
    {
        // The buffer gets its size first, as the generator is told the length and channels only
        // through it.
        input.setSize (host::getNumInputChannels (options.layout), numSamples);
        host::generateTestSignal (options.signal, options.sampleRate, input);
    }

    return true;
}

bool applySettings (const RenderOptions& options, host::HostedPlugin& plugin, Failure& failure)
{
    if (options.preset != juce::File() && ! applyPreset (options, plugin, failure))
        return false;

    if (! options.patterns.isEmpty())
    {
        // Read after the preset went in, so the patterns edit that preset's document and leave the
        // rest of it as it was.
        auto document = host::readStateDocument (plugin.getComponentState());

        if (document == nullptr)
        {
            failure = { exitFailure, "the plug-in gives no state whose patterns could be set" };
            return false;
        }

        // All edits gather in one document that is handed over once. If one fails, the plug-in
        // keeps the state it had before the patterns.
        for (const auto& setting : options.patterns)
        {
            if (! host::setPatternSteps (*document, setting.pattern, setting.steps, failure.message))
            {
                failure.exitCode = exitBadArguments;
                return false;
            }
        }

        plugin.setComponentState (host::makeStateDocument (*document));
    }

    // Applied in the order of the command line, so the last setting of a parameter counts. Those
    // before a failing one stay set.
    for (const auto& setting : options.parameters)
    {
        if (! plugin.setParameterFromText (setting.parameterID, setting.value, failure.message))
        {
            failure.exitCode = exitBadArguments;
            return false;
        }
    }

    // Called with false as well, so the bypass follows the command line in either case.
    plugin.setBypassed (options.bypass);
    return true;
}
} // namespace korvalith::render
