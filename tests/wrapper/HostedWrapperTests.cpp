// The framework's VST3 wrapper, as the project patches it, loaded through the framework's own
// VST3 hosting: the private data of a component state, and the plug-in's message thread while
// the host opens and closes its editor, with and without a wake-up descriptor.

#include "HostedPlugin.h"
#include "PrivateData.h"
#include "ProcessThreads.h"

#include "support/BuiltBundles.h"
#include "support/MessagePump.h"
#include "support/TestDisplay.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace
{
std::atomic<bool> refuseEventfd { false };
std::atomic<int> refusedEventfds { 0 };
} // namespace

/*  This program's eventfd, which the module's calls reach too (the program exports its symbols):
    while refuseEventfd is set it fails as it does when the process has no descriptor left.
*/
extern "C" int eventfd (unsigned int initialValue, int flags) noexcept
{
    if (refuseEventfd.load())
    {
        ++refusedEventfds;
        errno = EMFILE;
        return -1;
    }

    return (int) syscall (SYS_eventfd2, initialValue, flags);
}

namespace
{
using namespace korvalith;
using namespace std::chrono_literals;

std::unique_ptr<host::HostedPlugin> loadPlugin()
{
    juce::String error;
    auto plugin = host::HostedPlugin::load (juce::File (testsupport::vst3BundlePath()), 48000.0, 512, host::ChannelLayout::stereo, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

test::Bytes toBytes (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

/** The milliseconds `action` takes. */
template <typename Action>
double millisecondsOf (Action&& action)
{
    const auto started = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
}

/** Opens the editor as a host does and closes it again, twice, each time after the plug-in's
    message thread had time to fall asleep. The host drives the plug-in's events while the
    editor is open: the thread must end when the editor attaches and start again when it goes.
*/
void openAndCloseTheEditorWhileTheThreadSleeps (host::HostedPlugin& plugin)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round + 1));
        testsupport::pumpMessages (100);
        std::this_thread::sleep_for (300ms);
        ASSERT_TRUE (test::pluginMessageThreadIsRunning());

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        const auto opening = millisecondsOf ([&]
                                             {
                                                 editor.reset (plugin.getInstance().createEditorIfNeeded());
                                                 ASSERT_NE (editor, nullptr);
                                                 editor->addToDesktop (0);
                                                 editor->setVisible (true);
                                                 testsupport::pumpMessages (200); });
        EXPECT_LT (opening, 2000.0) << "milliseconds to open the editor";
        EXPECT_FALSE (test::pluginMessageThreadIsRunning()) << "the thread still runs with the editor open";

        const auto closing = millisecondsOf ([&]
                                             {
                                                 editor.reset();
                                                 testsupport::pumpMessages (100); });
        EXPECT_LT (closing, 2000.0) << "milliseconds to close the editor";
        EXPECT_TRUE (test::pluginMessageThreadIsRunning()) << "the thread did not start again";
    }
}
} // namespace

TEST (WrapperThroughFrameworkHosting, PrivateDataIsTakenOnlyInTheShapeTheWrapperWritesAndOtherwiseIgnoredAtOnce)
{
    test::capAddressSpaceAt8GB();

    // A state unlike a fresh instance's, as the plug-in writes it.
    auto reference = loadPlugin();
    ASSERT_NE (reference, nullptr);
    auto edited = toBytes (reference->getComponentState());
    ASSERT_TRUE (test::replaceInDocument (edited, "id=\"GateLag\" value=\"5.0\"", "id=\"GateLag\" value=\"7.5\""));
    ASSERT_TRUE (test::replaceInDocument (edited, "<STEP id=\"3\" gate=\"1.0\"/>", "<STEP id=\"3\" gate=\"0.0\"/>"));
    reference->setComponentState (juce::MemoryBlock (edited.data(), edited.size()));
    const auto state = toBytes (reference->getComponentState());
    const auto field = test::findTrailerSizeField (state);
    ASSERT_GE (field, 0);
    ASSERT_TRUE (test::withPrivateData (state, field, test::wrapperPrivateData (false)) == state)
        << "the wrapper writes its private data differently now";

    for (const auto& row : test::privateDataCases())
    {
        SCOPED_TRACE (row.what);
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        const auto loaded = test::withPrivateData (state, field, row.privateData);
        const auto took = millisecondsOf ([&]
                                          { plugin->setComponentState (juce::MemoryBlock (loaded.data(), loaded.size())); });
        EXPECT_LT (took, 50.0) << "milliseconds to load the state";

        const auto expected = row.taken ? loaded : state;
        EXPECT_TRUE (toBytes (plugin->getComponentState()) == expected) << (row.taken ? "not taken" : "not ignored");
    }
}

TEST (WrapperThroughFrameworkHosting, TheMessageThreadSleepsUntilTheEditorOpensAndStartsAgainWhenItCloses)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    openAndCloseTheEditorWhileTheThreadSleeps (*plugin);
}

TEST (WrapperThroughFrameworkHosting, WithoutAWakeUpDescriptorTheMessageThreadPollsAndTheEditorStillOpensAndCloses)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    refuseEventfd = true;
    auto plugin = loadPlugin();
    refuseEventfd = false;
    ASSERT_NE (plugin, nullptr);
    ASSERT_GT (refusedEventfds.load(), 0) << "the module asked for no eventfd";

    // With nothing that could end a sleep, the thread polls every millisecond as it used to:
    // otherwise stopping it for the editor would wait for some unrelated event.
    std::this_thread::sleep_for (200ms);
    const auto [wakeUps, perThread] = test::wakeUpsDuring ([]
                                                           { std::this_thread::sleep_for (1s); });
    EXPECT_GT (wakeUps, 300) << "wake-ups of the plug-in's threads in one second:" << perThread;

    openAndCloseTheEditorWhileTheThreadSleeps (*plugin);
}
