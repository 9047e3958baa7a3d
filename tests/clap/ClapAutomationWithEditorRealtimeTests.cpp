// Host automation with the editor open, through the built CLAP module as a CLAP host drives it:
// the editor embedded in a window of the host's, the host's main thread running what the plug-in
// asks of it (timers, file descriptors, callbacks), and an audio thread whose blocks carry a
// value event for every parameter at offsets inside the block, with a playing transport. Inside
// the plug-in's process calls nothing may allocate or call the system, and the only locks are
// the framework's listener lock for each changed value (none of the plug-in's own); counted as
// tests/support/AudioThreadWatch.h describes.

#include "ClapTestHost.h"

#include "support/AudioThreadCounters.h"
#include "support/AudioThreadWatch.h"
#include "support/TestDisplay.h"

#include <gtest/gtest.h>

// After the test framework, whose names the X headers' macros (None, Bool) would replace.
#include "ClapHostWindow.h"

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
namespace counters = testsupport::audiothread;
using namespace testsupport::audiowatch;

/** The audio side: 64-sample stereo blocks at 48 kHz, a playing transport, and with `moving`
    a new value of every parameter in every block (whole values for the stepped ones).
*/
class AudioSide
{
public:
    static constexpr std::uint32_t blockSize = 64;

    explicit AudioSide (korvalith::test::ClapInstance& instance) :
        plugin (instance),
        parameters (instance.getParameters())
    {
        transport.playing = true;
        transport.bpm = 120.0;
        transport.sampleRate = 48000.0;
    }

    std::size_t getNumParameters() const noexcept { return parameters.size(); }

    clap_process_status process (long block, bool moving)
    {
        events.clear();

        for (std::size_t k = 0; moving && k < parameters.size(); ++k)
        {
            const auto& parameter = parameters[k];
            const auto position = std::fmod (0.1234567 * (double) block + 0.125 * (double) k, 1.0);
            auto value = parameter.minimum + position * (parameter.maximum - parameter.minimum);

            if ((parameter.flags & CLAP_PARAM_IS_STEPPED) != 0)
                value = std::round (value);

            events.push_back ({ (std::uint32_t) ((block + (long) k) % (long) blockSize), parameter.id, value });
        }

        for (std::uint32_t i = 0; i < blockSize; ++i)
            left[i] = right[i] = std::sin (0.01f * (float) ((std::uint32_t) block * blockSize + i));

        transport.timeInSamples = block * (long) blockSize;
        transport.ppq = (double) transport.timeInSamples / 24000.0;
        return plugin.process ({ left.data(), right.data() }, { left.data(), right.data() }, blockSize, &transport, events);
    }

private:
    korvalith::test::ClapInstance& plugin;
    std::vector<korvalith::test::ClapInstance::Parameter> parameters;
    std::vector<korvalith::test::ClapParameterEvent> events;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    korvalith::test::ClapTransport transport;
};
} // namespace

TEST (ClapAutomationWithEditor, TheAudioThreadNeitherAllocatesNorCallsTheSystem)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    constexpr long warmUpBlocks = 200;
    constexpr long countedBlocks = 2000;

    korvalith::test::HostWindow window;
    ASSERT_NE (window.display, nullptr);
    korvalith::test::ClapModule module (TERVIX_CLAP_MODULE);
    ASSERT_TRUE (module.isValid()) << module.getError();
    korvalith::test::ClapInstance plugin (module);
    ASSERT_TRUE (plugin.isValid());
    ASSERT_TRUE (plugin.activate (48000.0, AudioSide::blockSize));

    AudioSide audio (plugin);
    ASSERT_EQ (audio.getNumParameters(), 8u);

    // The editor shows and settles before the audio starts.
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (plugin.openGui (window.window, width, height));
    plugin.runMainThread (300);

    struct Outcome
    {
        std::string watchError;
        int failedCalls = 0;
        long calibrationAllocations = 0, calibrationWrites = 0;
        long warmUpAllocations = 0, warmUpSystemCalls = 0;
        long allocations = 0, locks = 0, systemCalls = 0, mappingCalls = 0;
        std::string systemCallList, lockList;
    } outcome;

    std::atomic<bool> finished { false };
    SystemCallWatch watch;
    observeLocksAndAllocations();

    std::thread audioThread ([&]
                             {
        if (! watch.watchThisThread (outcome.watchError))
        {
            finished = true;
            return;
        }

        // The counters see what the audio thread must not do: an allocation inside the module
        // (the plug-in's state is written there) and a write of this thread's own.
        {
            std::vector<std::uint8_t> state;
            state.reserve (1 << 20);
            int pipeEnds[2] = { -1, -1 };
            [[maybe_unused]] const auto piped = pipe (pipeEnds);

            resetCounts();
            countAround (true);
            plugin.saveState (state);
            const char byte = 1;
            [[maybe_unused]] const auto written = write (pipeEnds[1], &byte, 1);
            countAround (false);
            outcome.calibrationAllocations = counters::allocations;
            outcome.calibrationWrites = systemCalls[SYS_write];
            close (pipeEnds[0]);
            close (pipeEnds[1]);
        }

        plugin.aroundPluginProcess = &countAround;

        // First blocks of a thread may set up the framework's thread storage, and each
        // parameter's listener list may grow the first time it is called: counted apart.
        resetCounts();

        for (long block = 0; block < warmUpBlocks; ++block)
            outcome.failedCalls += audio.process (block, true) == CLAP_PROCESS_ERROR ? 1 : 0;

        outcome.warmUpAllocations = counters::allocations;
        outcome.warmUpSystemCalls = totalSystemCalls();

        resetCounts();

        for (long block = warmUpBlocks; block < warmUpBlocks + countedBlocks; ++block)
            outcome.failedCalls += audio.process (block, true) == CLAP_PROCESS_ERROR ? 1 : 0;

        outcome.allocations = counters::allocations;
        outcome.locks = counters::locks;
        outcome.systemCalls = totalSystemCalls();
        outcome.mappingCalls = memoryMappingCalls();
        outcome.systemCallList = describeSystemCalls();

        // A few more blocks, recording where each mutex is locked from.
        resetCounts();
        recordChains = true;

        for (long block = 0; block < 4; ++block)
            audio.process (warmUpBlocks + countedBlocks + block, true);

        recordChains = false;
        outcome.lockList = describeLockAndAllocationSites();
        plugin.aroundPluginProcess = nullptr;
        finished = true; });

    // The host's main thread runs the editor meanwhile.
    while (! finished.load())
        plugin.runMainThread (5);

    audioThread.join();
    stopObservingLocksAndAllocations();
    plugin.runMainThread (50);
    plugin.closeGui();

    if (! outcome.watchError.empty())
        GTEST_SKIP() << "system calls cannot be watched here: " << outcome.watchError;

    EXPECT_EQ (outcome.failedCalls, 0);
    EXPECT_TRUE (sanitizerOwnsMemory || outcome.calibrationAllocations > 0) << "the allocation counter misses the module's allocations";
    EXPECT_GE (outcome.calibrationWrites, 1) << "the system call counter misses a write";

    if (! sanitizerOwnsMemory)
    {
        EXPECT_EQ (outcome.allocations, 0) << "in " << countedBlocks << " blocks (where the first were made from):\n"
                                           << outcome.lockList;
    }

    const auto ownMappingCalls = sanitizerOwnsMemory ? outcome.mappingCalls : 0;
    EXPECT_EQ (outcome.systemCalls - ownMappingCalls, 0) << "in " << countedBlocks << " blocks:" << outcome.systemCallList;

    // The framework takes its listener lock to hand each changed value to the parameter's
    // listeners (as its VST3 wrapper does for a host's change): at most two locks a change.
    const auto changes = countedBlocks * (long) audio.getNumParameters();
    EXPECT_LE (outcome.locks, 2 * changes) << outcome.lockList;

    std::cout << "warm-up (" << warmUpBlocks << " blocks): " << outcome.warmUpAllocations << " allocations, "
              << outcome.warmUpSystemCalls << " system calls\n"
              << countedBlocks << " blocks of " << AudioSide::blockSize << " samples, " << audio.getNumParameters()
              << " parameters moved in each: " << outcome.allocations << " allocations, " << outcome.systemCalls
              << " system calls" << outcome.systemCallList << ", " << outcome.locks << " locks ("
              << (double) outcome.locks / (double) countedBlocks << " a block), all the framework's:\n"
              << outcome.lockList << std::flush;
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    testsupport::useTestDisplay();
    return RUN_ALL_TESTS();
}
