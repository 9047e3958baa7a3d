// Host automation with the editor open, through the built CLAP module as a CLAP host drives it:
// the editor embedded in a window of the host's, the host's main thread running what the plug-in
// asks of it (timers, file descriptors, callbacks), and an audio thread whose blocks carry a
// value event for every parameter at offsets inside the block, with a playing transport. Inside
// the plug-in's process calls nothing may allocate or call the system, and the only locks are
// the framework's listener lock for each changed value (none of the plug-in's own); counted as
// tests/support/AudioThreadTrial.h describes.

#include "ClapTestHost.h"

#include "support/AudioThreadTrial.h"
#include "support/TestDisplay.h"

#include <gtest/gtest.h>

// After the test framework, whose names the X headers' macros (None, Bool) would replace.
#include "ClapHostWindow.h"

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace
{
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

    // The calibration writes the plug-in's state inside the module, which allocates and locks.
    std::vector<std::uint8_t> state;
    state.reserve (1 << 20);

    AudioThreadTrial trial;
    trial.calibration = [&]
    { plugin.saveState (state); };
    trial.calibrationLocks = true;
    trial.start = [&]
    {
        plugin.aroundPluginProcess = &countAround;
        return true;
    };
    trial.processBlock = [&] (long block)
    { return audio.process (block, true) != CLAP_PROCESS_ERROR; };
    trial.stop = [&]
    { plugin.aroundPluginProcess = nullptr; };
    // The host's main thread runs the editor meanwhile.
    trial.hostRound = [&]
    { plugin.runMainThread (5); };

    const auto counts = runAudioThreadTrial (trial);
    plugin.runMainThread (50);
    plugin.closeGui();

    TERVIX_SKIP_UNLESS_WATCHED (counts);
    expectNoAllocationOrSystemCall (trial, counts);

    // The framework takes its listener lock to hand each changed value to the parameter's
    // listeners (as its VST3 wrapper does for a host's change): at most two locks a change.
    const auto changes = trial.countedBlocks * (long) audio.getNumParameters();
    EXPECT_LE (counts.locks, 2 * changes) << counts.lockList;

    printCounts (std::cout, trial, counts, "of " + std::to_string (AudioSide::blockSize) + " samples, " + std::to_string (audio.getNumParameters()) + " parameters moved in each");
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    testsupport::useTestDisplay();
    return RUN_ALL_TESTS();
}
