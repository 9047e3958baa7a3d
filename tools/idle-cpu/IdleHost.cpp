// A minimal host for measuring what a loaded plug-in costs while nothing happens: it loads a VST3
// bundle as a DAW does, runs an audio thread that processes a block every block period with the
// transport stopped (as a DAW's engine keeps running), and with --editor opens the plug-in's editor
// in a window of its own. It runs until it is stopped (SIGTERM or SIGINT).
//
//   tervix_idle_host [--bundle PATH | --no-plugin] [--editor] [--playing] [--block-size N] [--threads-file FILE]
//
// --playing       the transport plays at 120 BPM instead, through a drum loop (the screenshot
//                 tool's), so that what the editor costs while audio plays can be measured.
//
// --threads-file  written once running: "host TID ..." for the threads that existed before the
//                 plug-in was loaded (the host's own), "audio TID" for the audio thread. Every other
//                 thread of the process was started by the plug-in.
//
// The editor opens at the scale stored in the plug-in's preference file under $HOME, so the
// measurement script chooses the scale through a temporary home folder. Needs an X display.

#include "HostedPlugin.h"
#include "screenshot/DrumLoop.h"
#include "x11/BareDisplaySupport.h"

#include <juce_events/juce_events.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using korvalith::host::ChannelLayout;
using korvalith::host::FixedPlayHead;
using korvalith::host::HostedPlugin;

constexpr double kSampleRate = 48000.0;

std::atomic<bool> stopRequested { false };

juce::StringArray threadIDs()
{
    juce::StringArray ids;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        ids.add (entry.getFile().getFileName());

    return ids;
}

/** The engine of a DAW with its transport stopped (or playing a drum loop): one block per block
    period.
*/
class AudioThread
{
public:
    AudioThread (HostedPlugin* pluginToRun, int blockSizeToUse, bool playsToUse) :
        plugin (pluginToRun),
        blockSize (blockSizeToUse),
        plays (playsToUse),
        loop (makeLoop (playsToUse)),
        thread ([this]
                { run(); })
    {
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    long getThreadID() const noexcept { return threadID.load(); }

private:
    void run()
    {
        threadID = (long) syscall (SYS_gettid);
        juce::AudioBuffer<float> buffer (2, blockSize);
        FixedPlayHead playHead;
        playHead.position.setIsPlaying (plays);
        playHead.position.setBpm (120.0);
        playHead.position.setPpqPosition (0.0);
        playHead.position.setTimeInSamples (0);

        const auto period = std::chrono::duration<double> ((double) blockSize / kSampleRate);
        auto next = std::chrono::steady_clock::now();
        juce::int64 songSample = 0;

        while (running)
        {
            if (plugin != nullptr)
            {
                buffer.clear();

                if (plays)
                {
                    playHead.position.setTimeInSamples (songSample);
                    playHead.position.setPpqPosition ((double) songSample / kSampleRate * 2.0);

                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto value = loop[(size_t) ((songSample + i) % (juce::int64) loop.size())];
                        buffer.setSample (0, i, value);
                        buffer.setSample (1, i, value);
                    }

                    songSample += blockSize;
                }

                plugin->process (buffer, playHead);
            }

            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    /** One bar of the drum loop at 120 BPM, worked out before the thread starts. */
    static std::vector<float> makeLoop (bool plays)
    {
        std::vector<float> bar (plays ? (size_t) (kSampleRate * 2.0) : 0);
        const korvalith::screenshot::DrumLoop drums (kSampleRate, 120.0);

        for (size_t i = 0; i < bar.size(); ++i)
            bar[i] = drums.sampleAt ((juce::int64) i);

        return bar;
    }

    HostedPlugin* plugin;
    int blockSize;
    bool plays;
    std::vector<float> loop;
    std::atomic<bool> running { true };
    std::atomic<long> threadID { 0 };
    std::thread thread;
};

/** What the host was asked to do. */
struct Options
{
    juce::File bundle { TERVIX_VST3_BUNDLE };
    bool loadPlugin = true;
    bool openEditor = false;
    bool playing = false;
    int blockSize = 512;
    juce::File threadsFile;
};

/** Started from the running message loop, so that the host's own threads (its timer thread starts
    with the loop) are all there before the plug-in is loaded; stops the loop soon after a signal.
*/
class Session : private juce::Timer
{
public:
    explicit Session (const Options& optionsToUse) :
        options (optionsToUse)
    {
        startTimer (200);
    }

    ~Session() override
    {
        stopTimer();
        audio.reset();
        editor.reset();
        plugin.reset();
    }

    int result = 0;

private:
    void timerCallback() override
    {
        if (stopRequested || result != 0)
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        if (! started)
        {
            started = true;
            result = start();
        }
    }

    int start()
    {
        const auto hostThreads = threadIDs();

        if (options.loadPlugin)
        {
            juce::String error;
            plugin = HostedPlugin::load (options.bundle, kSampleRate, options.blockSize, ChannelLayout::stereo, error);

            if (plugin == nullptr)
            {
                std::cerr << error << "\n";
                return 3;
            }
        }

        if (options.openEditor && plugin != nullptr)
        {
            editor.reset (plugin->getInstance().createEditorIfNeeded());

            if (editor == nullptr)
            {
                std::cerr << "the plug-in opened no editor\n";
                return 3;
            }

            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
        }

        audio = std::make_unique<AudioThread> (plugin.get(), options.blockSize, options.playing);

        while (audio->getThreadID() == 0)
            std::this_thread::yield();

        if (options.threadsFile != juce::File())
            options.threadsFile.replaceWithText ("host " + hostThreads.joinIntoString (" ") + "\naudio " + juce::String (audio->getThreadID()) + "\n");

        return 0;
    }

    Options options;
    bool started = false;
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<AudioThread> audio;
};

int run (const juce::StringArray& arguments)
{
    Options options;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (argument == "--bundle" && i + 1 < arguments.size())
            options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[++i]);
        else if (argument == "--no-plugin")
            options.loadPlugin = false;
        else if (argument == "--editor")
            options.openEditor = true;
        else if (argument == "--playing")
            options.playing = true;
        else if (argument == "--block-size" && i + 1 < arguments.size())
            options.blockSize = juce::jlimit (16, 8192, arguments[++i].getIntValue());
        else if (argument == "--threads-file" && i + 1 < arguments.size())
            options.threadsFile = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[++i]);
        else
        {
            std::cerr << "usage: tervix_idle_host [--bundle PATH | --no-plugin] [--editor] [--playing] [--block-size N] [--threads-file FILE]\n";
            return 2;
        }
    }

    Session session (options);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return session.result;
}
} // namespace

int main (int argc, char** argv)
{
    std::signal (SIGTERM, [] (int)
                 { stopRequested = true; });
    std::signal (SIGINT, [] (int)
                 { stopRequested = true; });

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    korvalith::createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI framework;
    return run (arguments);
}
