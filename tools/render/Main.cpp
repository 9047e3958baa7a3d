/*
 * Renders audio through the plug-in offline from the command line, or lists the plug-in's
 * parameters. The arguments become one options object, which passes through path checks, input
 * preparation, plug-in loading, rendering and writing. When a plot is wanted, a second plug-in
 * instance with the same settings measures the gain. Steps report problems through a shared
 * failure record whose message goes to stderr and whose code, in most cases, becomes the exit
 * code. Status and progress also go to stderr, which leaves stdout to the help text and the
 * parameter list.
 */
#include "HostedPlugin.h"
#include "OfflineRenderer.h"
#include "RenderOptions.h"
#include "RenderPlot.h"
#include "RenderSetup.h"
#include "TestSignals.h"
#include "WaveFiles.h"

#include <iostream>

namespace
{
using namespace korvalith;
using render::Failure;
using render::RenderOptions;

void printError (const juce::String& message)
{
    std::cerr << "tervix-render: error: " << message << std::endl;
}

juce::File findDefaultBundle()
{
    const juce::File built (TERVIX_BUILT_BUNDLE);

    if (built.isDirectory())
        return built;

    // Installed: the user's own bundle first, then a package's, as VST3 hosts search.
    const auto user = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Tervix v3.vst3");
    const juce::File system ("/usr/lib/vst3/Tervix v3.vst3");

    // The system bundle wins only when the user's is absent and the system one exists. With
    // neither installed the user path is returned, and the later load has to report the problem.
    return ! user.isDirectory() && system.isDirectory() ? system : user;
}

// Shows each range as the plug-in's own text for the normalised values 0 and 1, so units and
// rounding match what the plug-in displays. Identifiers the loaded plug-in does not have are
// skipped.
void listParameters (host::HostedPlugin& plugin)
{
    for (const auto& identifier : host::getPluginParameterIDs())
    {
        if (auto* parameter = plugin.findParameter (identifier))
        {
            std::cout << identifier.paddedRight (' ', 20) << parameter->getName (64).paddedRight (' ', 16)
                      << parameter->getText (0.0f, 64) << " to " << parameter->getText (1.0f, 64)
                      << ", default " << parameter->getText (parameter->getDefaultValue(), 64) << "\n";
        }
    }
}

// Prints progress in steps of 10 %, each at most once. The last printed step is kept in the
// object, so both passes of a render with a plot must share one printer.
class ProgressPrinter
{
public:
    explicit ProgressPrinter (bool enabled) :
        isEnabled (enabled) {}

    void operator() (double done)
    {
        // Truncates, so 0.47 gives 4 and prints 40 %. A jump from 0.12 to 0.47 prints 40 % alone,
        // and 0 % is not printed because lastTenth starts at 0.
        const auto tenth = (int) (done * 10.0);

        if (isEnabled && tenth > lastTenth)
        {
            lastTenth = tenth;
            std::cerr << "tervix-render: " << tenth * 10 << " % rendered" << std::endl;
        }
    }

private:
    bool isEnabled;
    int lastTenth = 0;
};

/** Writes to temporary files beside the targets and moves them into place only when every file
    is complete, so a failure leaves nothing behind.
*/
bool writeResults (const RenderOptions& options,
                   const juce::AudioBuffer<float>& input,
                   const juce::AudioBuffer<float>& gain,
                   const juce::AudioBuffer<float>& output,
                   Failure& failure)
{
    // TemporaryFile deletes its file when it goes out of scope, so the early returns below need no
    // cleanup. Failures here set only the message; the caller supplies the exit code.
    juce::TemporaryFile audioFile (options.output);

    if (! host::writeWaveFile (audioFile.getFile(), output, options.sampleRate, options.format, failure.message))
        return false;

    std::unique_ptr<juce::TemporaryFile> plotFile;

    if (options.plot != juce::File())
    {
        plotFile = std::make_unique<juce::TemporaryFile> (options.plot);
        const auto title = "Tervix v3: " + (options.input != juce::File() ? options.input.getFileName() : host::getSignalName (options.signal))
            + ", " + juce::String (options.transport.bpm, 1) + " BPM"
            + (options.bypass ? ", bypassed" : "");
        const auto image = host::drawRenderPlot (input, gain, output, options.sampleRate, options.transport, title);

        if (! host::writePngFile (image, plotFile->getFile(), failure.message))
            return false;
    }

    // The first move happens only after both the audio and the plot have been written in full.
    if (! audioFile.overwriteTargetFileWithTemporary())
    {
        failure.message = "cannot write " + options.output.getFullPathName();
        return false;
    }

    if (plotFile != nullptr && ! plotFile->overwriteTargetFileWithTemporary())
    {
        // The audio is already at its target by now, so it is removed rather than left without its
        // plot.
        options.output.deleteFile();
        failure.message = "cannot write " + options.plot.getFullPathName();
        return false;
    }

    return true;
}

// Catches bad target paths before time is spent on rendering. It looks only at the path and opens
// nothing, so writing can still fail later in writeResults. An empty file passes, since the plot
// is optional.
bool checkWritable (const juce::File& file, Failure& failure)
{
    if (file == juce::File())
        return true;

    if (! file.getParentDirectory().isDirectory())
    {
        failure = { render::exitBadArguments, "cannot write " + file.getFullPathName() + ": its folder does not exist" };
        return false;
    }

    if (file.isDirectory())
    {
        failure = { render::exitBadArguments, "cannot write " + file.getFullPathName() + ": it is a folder" };
        return false;
    }

    return true;
}

// Returns the exit code so that callers can report and leave in one statement.
int fail (const Failure& failure)
{
    printError (failure.message);
    return failure.exitCode;
}

/** The plug-in loaded from the bundle, with the preset, patterns, parameters and bypass of
    the command line applied; nullptr with the failure when it cannot be loaded or set.
*/
std::unique_ptr<host::HostedPlugin> loadWithSettings (const RenderOptions& options, host::ChannelLayout layout, Failure& failure)
{
    auto plugin = host::HostedPlugin::load (options.bundle, options.sampleRate, options.blockSize, layout, failure.message);

    if (plugin == nullptr)
    {
        // The load fills in only the message, so the exit code is added here; applySettings below
        // receives the whole failure record instead.
        failure.exitCode = render::exitMissingFile;
        return {};
    }

    if (! applySettings (options, *plugin, failure))
        return {};

    return plugin;
}

int runParameterList (RenderOptions& options)
{
    Failure failure;

    // No input is prepared on this path, so a rate that is still unset falls back to 48 kHz before
    // the plug-in is loaded.
    if (options.sampleRate <= 0.0)
        options.sampleRate = 48000.0;

    auto plugin = host::HostedPlugin::load (options.bundle, options.sampleRate, options.blockSize, options.layout, failure.message);

    if (plugin == nullptr)
        return fail ({ render::exitMissingFile, failure.message });

    listParameters (*plugin);
    return render::exitSuccess;
}

/** The gain: a second instance with the same settings, fed a constant 1.0. */
bool renderGain (const RenderOptions& options, int numSamples, juce::AudioBuffer<float>& gain, ProgressPrinter& printer)
{
    Failure failure;
    // With 1.0 at the input, each output sample is the gain itself. One channel is enough for
    // that, so the layout is mono whatever the options say. A fresh instance keeps the state left
    // by the audio pass out of the measurement.
    auto gainPlugin = loadWithSettings (options, host::ChannelLayout::mono, failure);

    if (gainPlugin == nullptr)
    {
        printError (failure.message);
        return false;
    }

    juce::AudioBuffer<float> ones (1, numSamples);
    host::generateTestSignal (host::TestSignal::dc, options.sampleRate, ones);
    // This pass is the second half of the progress: halfway through it, 0.5 + 0.5 * 0.5 = 0.75
    // prints 70 %.
    host::renderOffline (*gainPlugin, ones, gain, options.transport, [&] (double done)
                         { printer (0.5 + done * 0.5); });
    return true;
}

int renderToFiles (RenderOptions& options)
{
    Failure failure;
    juce::AudioBuffer<float> input;

    // The checks stop at the first failure, so a bad output path is reported before any input is
    // prepared.
    if (! (checkWritable (options.output, failure) && checkWritable (options.plot, failure) && prepareInput (options, input, failure)))
        return fail (failure);

    auto plugin = loadWithSettings (options, options.layout, failure);

    if (plugin == nullptr)
        return fail (failure);

    const auto seconds = (double) input.getNumSamples() / options.sampleRate;
    const auto withGain = options.plot != juce::File();
    // Short renders stay silent unless progress is forced: 1,440,000 samples at 48 kHz are 30 s
    // and just qualify. The quiet option overrides both conditions.
    ProgressPrinter printer (! options.quiet && (options.forceProgress || seconds >= 30.0));

    if (! options.quiet)
        std::cerr << "tervix-render: " << options.bundle.getFullPathName() << ", " << juce::String (seconds, 2) << " s at "
                  << juce::String (options.sampleRate, 0) << " Hz" << std::endl;

    juce::AudioBuffer<float> output, gain;
    // With a plot to follow, the audio pass covers only the first half of the progress.
    host::renderOffline (*plugin, input, output, options.transport, [&] (double done)
                         { printer (withGain ? done * 0.5 : done); });

    // renderGain has already printed its error, so calling fail here would report it twice.
    if (withGain && ! renderGain (options, input.getNumSamples(), gain, printer))
        return render::exitFailure;

    if (! writeResults (options, input, gain, output, failure))
        return fail ({ render::exitFailure, failure.message });

    if (! options.quiet)
        std::cerr << "tervix-render: wrote " << options.output.getFullPathName()
                  << (withGain ? " and " + options.plot.getFullPathName() : juce::String()) << std::endl;

    return render::exitSuccess;
}

// Help is answered before a bundle is looked for, so it works without the plug-in installed. The
// default bundle is searched for only when the arguments name none.
int run (const juce::StringArray& arguments)
{
    RenderOptions options;
    juce::String error;

    if (! render::parseRenderOptions (arguments, options, error))
        return fail ({ render::exitBadArguments, error });

    if (options.showHelp)
    {
        std::cout << render::getUsageText();
        return render::exitSuccess;
    }

    if (options.bundle == juce::File())
        options.bundle = findDefaultBundle();

    return options.listParameters ? runParameterList (options) : renderToFiles (options);
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;

    // Decoding as UTF-8 keeps file names with non-ASCII characters intact. Index 0, the program's
    // name, is left out.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    int result = render::exitFailure;

    {
        // JUCE must be up before any plug-in is loaded and must outlive it. All plug-in instances
        // are local to the functions under run, so they are gone before this scope shuts the
        // framework down.
        juce::ScopedJuceInitialiser_GUI framework;
        result = run (arguments);
    }

    return result;
}
