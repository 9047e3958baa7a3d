// Opens the Tervix v3 editor in a real window and captures it with ImageMagick's "import".
//
//   tervix_screenshot --output FILE.png [--scale S] [--demo] [--levels] [--menu]
//
// --scale  the stored editor scale the window opens at (written to a preference file in a
//          temporary home folder, never the user's own)
// --demo   fills the patterns with an example and puts the playhead on step 5
// --levels the same with an example of steps at levels (accents, fades, ghost steps)
// --menu   opens the pattern menu before the capture
// --preset FILE.kv  applies a preset (instead of --demo)
// --drums BARS      plays that many bars of a drum loop through the plug-in at 120 BPM once the
//                   editor is open, so that the editor shows the audio it gates
//
// Built with the host library, the tool loads the plug-in from its VST3 bundle as a host does and
// captures the editor the plug-in hands to the host; otherwise it creates the processor directly.
//
// Needs an X display (run it under xvfb-run). Exit code 0 when the picture was written.

#if TERVIX_SCREENSHOT_THROUGH_VST3
#include "HostedPlugin.h"
#include "PresetDocument.h"
#else
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#endif

#include "core/PatternBank.h"
#include "core/ProductConstants.h"
#include "persistence/PatternDocument.h"
#include "persistence/PreferenceManager.h"
#include "x11/BareDisplaySupport.h"

#include "DrumLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace
{
struct Options
{
    juce::File output;
    double scale = 1.0;
    bool demo = false;
    bool levels = false;
    bool openMenu = false;
    juce::File preset;
    double drumBars = 0.0;
};

bool parseOptions (const juce::StringArray& args, Options& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--output" && i + 1 < args.size())
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--scale" && i + 1 < args.size())
            options.scale = args[++i].getDoubleValue();
        else if (arg == "--demo")
            options.demo = true;
        else if (arg == "--levels")
            options.demo = options.levels = true;
        else if (arg == "--menu")
            options.openMenu = true;
        else if (arg == "--preset" && i + 1 < args.size())
            options.preset = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--drums" && i + 1 < args.size())
            options.drumBars = args[++i].getDoubleValue();
        else
            return false;
    }

    return options.output != juce::File();
}

/** An example set of patterns: different lengths and rhythms in every row. */
const char* const kDemoRows[] = {
    "10111011101110111011101110111011",
    "10011010100110101001101010011010",
    "11110000111100001111000011110000",
    "10101010101010101010101010101010",
    "11011011011011011011011011011011",
    "10001000100010001000100010001000",
    "11111111000000001111111100000000",
    "10110111101101111011011110110111",
};
const float kDemoLengths[] = { 32, 16, 24, 12, 30, 8, 32, 20 };
constexpr float kDemoPattern = 2.0f;

/** The example with steps at levels: a digit 2 to 9 is that many tens of percent. */
const char* const kLevelDemoRows[] = {
    "14441444144414441444144414441444",
    "22334455667788911111111111111111",
    "10201220102012201020122010201220",
    "10101010101010101010101010101010",
    "98765432987654329876543298765432",
    "10001000100010001000100010001000",
    "15151515151515151515151515151515",
    "11111111000000001111111100000000",
};
const float kLevelDemoLengths[] = { 32, 16, 32, 12, 32, 8, 32, 16 };

/** The gate of one step of an example row. */
double demoGate (const Options& options, int pattern, int step)
{
    const auto c = (options.levels ? kLevelDemoRows : kDemoRows)[pattern][step];
    return c == '1' ? 1.0 : (c >= '2' && c <= '9' ? (c - '0') / 10.0 : 0.0);
}

float demoLength (const Options& options, int pattern)
{
    return (options.levels ? kLevelDemoLengths : kDemoLengths)[pattern];
}

#if TERVIX_SCREENSHOT_THROUGH_VST3
/** The plug-in loaded from its VST3 bundle, as a host loads it, with its editor. */
class EditorSession
{
public:
    bool open (const Options& options, juce::String& error)
    {
        plugin = korvalith::host::HostedPlugin::load (juce::File (TERVIX_VST3_BUNDLE), 48000.0, 512, korvalith::host::ChannelLayout::stereo, error);

        if (plugin == nullptr)
            return false;

        if (options.demo)
            applyDemo (options);

        if (options.preset != juce::File())
        {
            juce::MemoryBlock state;

            if (! korvalith::host::makeStateFromPreset (options.preset, state, error))
                return false;

            plugin->setComponentState (state);
        }

        editor.reset (plugin->getInstance().createEditorIfNeeded());

        if (editor == nullptr)
        {
            error = "the plug-in opened no editor";
            return false;
        }

        if (options.drumBars > 0.0)
            playDrums (options.drumBars);

        return true;
    }

    juce::Component& getWindow() { return *editor; }

    void close()
    {
        editor.reset();
        plugin.reset();
    }

private:
    /** The example patterns go in as a saved host state; one block at a running transport
        puts the playhead on step 5.
    */
    void applyDemo (const Options& options)
    {
        using namespace korvalith;

        juce::XmlElement root (kManufacturer);
        root.setAttribute (kPresetPathAttribute, kDefaultPresetPath);
        auto* sequencer = root.createNewChildElement (kSequencerTag);

        for (int p = 0; p < kNumPatterns; ++p)
        {
            auto* pattern = sequencer->createNewChildElement (kPatternTag);
            pattern->setAttribute (kIdAttribute, p);
            pattern->setAttribute (kLengthAttribute, (double) demoLength (options, p));

            for (int s = 0; s < kNumSteps; ++s)
            {
                auto* step = pattern->createNewChildElement (kStepTag);
                step->setAttribute (kIdAttribute, s);
                step->setAttribute (kGateAttribute, demoGate (options, p, s));
            }
        }

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (root, state);
        plugin->setComponentState (state);

        plugin->setNormalisedValue (kParameter_PatternNumber, (kDemoPattern - 1.0f) / 7.0f);

        korvalith::host::FixedPlayHead playHead;
        playHead.position.setIsPlaying (true);
        playHead.position.setBpm (120.0);
        playHead.position.setPpqPosition (1.3);
        playHead.position.setTimeInSamples (31200);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        plugin->process (buffer, playHead);
    }

    /** Bars of the drum loop through the plug-in with the host playing from the song's start. */
    void playDrums (double bars)
    {
        constexpr double rate = 48000.0, bpm = 120.0;
        constexpr int block = 512;
        const korvalith::screenshot::DrumLoop loop (rate, bpm);
        const auto total = (juce::int64) (bars * 4.0 * rate * 60.0 / bpm);
        korvalith::host::FixedPlayHead playHead;
        playHead.position.setIsPlaying (true);
        playHead.position.setBpm (bpm);
        juce::AudioBuffer<float> buffer (2, block);

        for (juce::int64 start = 0; start < total; start += block)
        {
            playHead.position.setTimeInSamples (start);
            playHead.position.setPpqPosition ((double) start / rate * bpm / 60.0);

            for (int i = 0; i < block; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, loop.sampleAt (start + i));

            plugin->process (buffer, playHead);
        }
    }

    std::unique_ptr<korvalith::host::HostedPlugin> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
#else
/** The processor created directly, with its editor. */
class EditorSession
{
public:
    bool open (const Options& options, juce::String& error)
    {
        processor = std::make_unique<KorvalithTemplateAudioProcessor>();

        if (options.demo)
            applyDemo (options);

        if (options.preset != juce::File() || options.drumBars > 0.0)
        {
            error = "--preset and --drums need the tool built with the host library";
            return false;
        }

        editor.reset (processor->createEditorIfNeeded());
        return editor != nullptr;
    }

    juce::Component& getWindow() { return *editor; }

    void close()
    {
        editor.reset();
        processor.reset();
    }

private:
    void applyDemo (const Options& options)
    {
        for (int p = 0; p < korvalith::kNumPatterns; ++p)
        {
            processor->patternBank[(size_t) korvalith::lengthIndex (p)] = demoLength (options, p);

            for (int s = 0; s < korvalith::kNumSteps; ++s)
                processor->patternBank[(size_t) korvalith::gateIndex (p, s)] = (float) demoGate (options, p, s);
        }

        if (auto* pattern = processor->parameters.getParameter (korvalith::kParameter_PatternNumber))
            pattern->setValueNotifyingHost (pattern->convertTo0to1 (kDemoPattern));

        processor->currentStep = 5;
    }

    std::unique_ptr<KorvalithTemplateAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
#endif

/** Clicks the left button at a point of the screen through the X server (xdotool), so the
    press reaches whichever window lies there, also the plug-in's own window inside the host's.
*/
bool clickOnScreen (juce::Point<int> position)
{
    juce::ChildProcess xdotool;
    const juce::StringArray command { "xdotool", "mousemove", juce::String (position.x), juce::String (position.y), "click", "1" };

    if (! xdotool.start (command, 0))
        return false;

    xdotool.waitForProcessToFinish (10000);
    return xdotool.getExitCode() == 0;
}

class Capture : private juce::Timer
{
public:
    Capture (juce::Component& windowToCapture, Options optionsToUse) :
        window (windowToCapture),
        options (std::move (optionsToUse))
    {
        startTimer (300);
    }

    int result = 1;

private:
    void timerCallback() override
    {
        ++ticks;

        if (ticks == 1 && options.openMenu)
        {
            // The menu button's centre; the timer shows the menu on its next tick.
            const auto scale = (float) window.getWidth() / 840.0f;
            const auto centre = juce::Point<float> (28.0f + 17.5f, 374.0f + 10.0f) * scale;

            if (! clickOnScreen (window.getScreenPosition() + centre.roundToInt()))
                std::cerr << "could not click the menu button (xdotool)\n";

            return;
        }

        stopTimer();

        if (auto* peer = window.getPeer())
        {
            const auto id = (juce::pointer_sized_uint) peer->getNativeHandle();
            juce::ChildProcess import;
            const juce::StringArray command { "import", "-window", "0x" + juce::String::toHexString ((juce::int64) id), options.output.getFullPathName() };

            if (import.start (command, juce::ChildProcess::wantStdErr))
            {
                std::cerr << import.readAllProcessOutput();
                import.waitForProcessToFinish (20000);
                result = (import.getExitCode() == 0 && options.output.existsAsFile()) ? 0 : 1;
            }
            else
            {
                std::cerr << "could not start ImageMagick's import\n";
            }
        }

        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    juce::Component& window;
    Options options;
    int ticks = 0;
};

/** The preference file under a temporary home folder, holding the scale to open at. */
void storeScaleInTemporaryHome (double scale, const juce::File& home)
{
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // The plug-in's own file, written at once: the framework's message loop is not running yet.
    auto fileOptions = korvalith::preferenceFileOptions (korvalith::kManufacturer, korvalith::kProductName);
    fileOptions.millisecondsBeforeSaving = 0;

    juce::PropertiesFile settings (fileOptions);
    settings.setValue (korvalith::kEditorScalePreference, scale);
    settings.saveIfNeeded();
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    Options options;

    if (! parseOptions (args, options))
    {
        std::cerr << "usage: tervix_screenshot --output FILE.png [--scale S] [--demo | --levels | --preset FILE.kv] [--drums BARS] [--menu]\n";
        return 2;
    }

    const auto home = juce::File::createTempFile ("tervix-screenshot-home");
    home.createDirectory();
    storeScaleInTemporaryHome (options.scale, home);

    int result = 1;
    korvalith::createWindowManagerAtoms();

    {
        juce::ScopedJuceInitialiser_GUI framework;
        EditorSession session;
        juce::String error;

        if (session.open (options, error))
        {
            auto& window = session.getWindow();
            window.setTopLeftPosition (0, 0);
            window.addToDesktop (0);
            window.setVisible (true);

            Capture capture (window, options);
            juce::MessageManager::getInstance()->runDispatchLoop();
            result = capture.result;
        }
        else
        {
            std::cerr << error << "\n";
        }

        session.close();
    }

    home.deleteRecursively();

    if (result == 0)
        std::cout << "wrote " << options.output.getFullPathName() << "\n";

    return result;
}
