#pragma once

#include "HostedPlugin.h"
#include "OfflineRenderer.h"
#include "TestSignals.h"
#include "WaveFiles.h"

namespace korvalith::render
{
/** One "--set ID=VALUE" of the command line. */
struct ParameterSetting
{
    juce::String parameterID;
    juce::String value;
};

/** One "--pattern N:STEPS" of the command line (pattern index 0 to 7). */
struct PatternSetting
{
    int pattern = 0;
    juce::String steps;
};

/** Everything the command line asks for. */
struct RenderOptions
{
    bool showHelp = false;
    bool listParameters = false;
    bool quiet = false;
    bool forceProgress = false;

    juce::File bundle;
    juce::File input;
    juce::File output;
    juce::File plot;
    juce::File preset;

    host::TestSignal signal = host::TestSignal::chord;
    double bars = 4.0;
    double seconds = 0.0; ///< 0: the input's length (or `bars` of a built-in signal)

    juce::Array<ParameterSetting> parameters;
    juce::Array<PatternSetting> patterns;
    bool bypass = false;

    host::TransportSettings transport;
    double sampleRate = 0.0; ///< 0: the input's, or 48000
    int blockSize = 512;
    bool hasLayout = false;
    host::ChannelLayout layout = host::ChannelLayout::stereo;
    host::SampleFormat format = host::SampleFormat::float32;
};

/** Exit codes of the tool. */
enum ExitCode
{
    exitSuccess = 0,
    exitFailure = 1,      ///< rendering or writing failed
    exitBadArguments = 2, ///< unknown option, bad option value, unknown parameter, bad value
    exitMissingFile = 3   ///< missing or unusable bundle, input or preset
};

/** Reads the command line (without the program name). Returns false with a message for an
    unknown option, a missing or bad option value, or options that contradict each other.
*/
bool parseRenderOptions (const juce::StringArray& arguments, RenderOptions& options, juce::String& error);

/** The text of "--help". */
juce::String getUsageText();
} // namespace korvalith::render
