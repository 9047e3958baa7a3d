// The plug-in rendered through its bundle, as a DAW drives it, against the gate sequencer engine
// driven directly, sample for sample; and what a listener hears of the transport and bypass.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace korvalith;
using namespace korvalith::test;

class BundleMatchesEngine : public ::testing::TestWithParam<std::string>
{
};

/** A block of constant 1.0: the output is then the plug-in's gain. */
std::vector<float> renderGain (host::HostedPlugin& plugin, const std::vector<juce::AudioPlayHead::PositionInfo>& positions, int blockSize)
{
    std::vector<float> gain;
    juce::AudioBuffer<float> buffer (getNumOutputChannels (plugin.getLayout()), blockSize);
    host::FixedPlayHead playHead;

    for (const auto& position : positions)
    {
        playHead.position = position;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, blockSize);

        plugin.process (buffer, playHead);
        gain.insert (gain.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    return gain;
}

juce::AudioPlayHead::PositionInfo positionAt (double sampleRate, double bpm, std::int64_t sample, bool playing)
{
    juce::AudioPlayHead::PositionInfo position;
    position.setTimeInSamples (sample);
    position.setBpm (bpm);
    position.setPpqPosition ((double) sample * bpm / (60.0 * sampleRate));
    position.setIsPlaying (playing);
    return position;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t to)
{
    float largest = 0.0f;

    for (auto i = from; i < to; ++i)
        largest = juce::jmax (largest, std::abs (a[i] - b[i]));

    return largest;
}
} // namespace

TEST_P (BundleMatchesEngine, SampleForSample)
{
    const auto scenarios = makeScenarios();
    const auto* scenario = findScenario (scenarios, GetParam());
    ASSERT_NE (scenario, nullptr);

    juce::String error;
    const auto expected = renderThroughEngine (*scenario, error);
    ASSERT_FALSE (expected.empty()) << error;

    const auto actual = renderThroughBundle (*scenario);
    ASSERT_FALSE (actual.empty());
    EXPECT_EQ (describeFirstDifference (expected, actual), juce::String());
}

INSTANTIATE_TEST_SUITE_P (Scenarios,
                          BundleMatchesEngine,
                          ::testing::Values ("gate-pattern", "swing-tie-intensity", "mono-to-stereo", "mono", "automation", "transport", "block-sizes"),
                          [] (const ::testing::TestParamInfo<std::string>& testInfo)
                          {
    auto name = testInfo.param;
    std::replace (name.begin(), name.end(), '-', '_');
    return name;
});

TEST (EndToEnd, TheGatePatternIsWhatAListenerHears)
{
    // Every other sixteenth open for half its length at 120 BPM, 48 kHz: a step is 6000 samples.
    const auto scenarios = makeScenarios();
    const auto& scenario = *findScenario (scenarios, "gate-pattern");
    const auto output = renderThroughBundle (scenario);
    ASSERT_EQ (output.size(), 2u);
    const auto input = makeInputBuffer (scenario);

    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        const auto& out = output[(std::size_t) channel];

        for (int step = 0; step < 16; ++step)
        {
            SCOPED_TRACE (step);
            const auto start = step * 6000;
            float openError = 0.0f, closedLevel = 0.0f;

            // The first half of an even step passes once the 1 ms edge has risen; the rest of
            // the step, and all of every odd step, is silent once the edge has fallen.
            if (step % 2 == 0)
            {
                for (int i = start + 600; i < start + 3000; ++i)
                    openError = juce::jmax (openError, std::abs (out[(std::size_t) i] - input.getSample (channel, i)));
            }

            for (int i = start + (step % 2 == 0 ? 3600 : 600); i < start + 6000; ++i)
                closedLevel = juce::jmax (closedLevel, std::abs (out[(std::size_t) i]));

            if (step % 2 == 0)
            {
                EXPECT_LT (openError, 1.0e-3f);
            }

            EXPECT_LT (closedLevel, 1.0e-4f);
        }
    }
}

TEST (EndToEnd, BypassPassesTheAudio)
{
    for (auto layout : { host::ChannelLayout::stereo, host::ChannelLayout::monoToStereo, host::ChannelLayout::mono })
    {
        SCOPED_TRACE (host::getLayoutName (layout));
        auto plugin = loadBuiltPlugin (layout);
        ASSERT_NE (plugin, nullptr);
        plugin->setComponentState (makeBankDocument (makePattern (0, "x...")));

        juce::String error;
        ASSERT_TRUE (plugin->setParameterFromText ("GateTime", "25", error)) << error;
        plugin->setBypassed (true);

        const auto numInputs = host::getNumInputChannels (layout);
        const auto numOutputs = host::getNumOutputChannels (layout);
        juce::AudioBuffer<float> input (numInputs, 24000);
        host::generateTestSignal (host::TestSignal::noise, 48000.0, input);

        host::TransportSettings playing;
        juce::AudioBuffer<float> output;
        host::renderOffline (*plugin, input, output, playing);

        // Bypassed, the input channels pass unchanged; an output channel without an input is silent.
        for (int channel = 0; channel < numOutputs; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (channel, i), channel < numInputs ? input.getSample (channel, i) : 0.0f)
                    << channel << ", " << i;

        // Back in, the gate closes again for three quarters of every pattern.
        plugin->setBypassed (false);
        host::renderOffline (*plugin, input, output, playing);
        EXPECT_LT (output.getMagnitude (0, 20000, 4000), 1.0e-4f);
    }
}

TEST (EndToEnd, StartingPlaybackJumpsToTheSongPosition)
{
    // Length 5 at sixteenths: a free-running clock would be anywhere when the host starts.
    constexpr double rate = 48000.0, bpm = 120.0;
    constexpr int blockSize = 480;

    auto stoppedFirst = loadBuiltPlugin (host::ChannelLayout::mono, rate, blockSize);
    auto playingAlready = loadBuiltPlugin (host::ChannelLayout::mono, rate, blockSize);
    ASSERT_NE (stoppedFirst, nullptr);
    ASSERT_NE (playingAlready, nullptr);

    for (auto* plugin : { stoppedFirst.get(), playingAlready.get() })
    {
        plugin->setComponentState (makeBankDocument (makePattern (0, "x.xx.")));
        juce::String error;
        ASSERT_TRUE (plugin->setParameterFromText ("GateTime", "50", error)) << error;
        ASSERT_TRUE (plugin->setParameterFromText ("GateLag", "1", error)) << error;
    }

    // One instance stands stopped at the song start for 0.73 s, then plays from sample 100000;
    // the other plays from sample 100000 at once.
    const std::int64_t songStart = 100000;
    std::vector<juce::AudioPlayHead::PositionInfo> stoppedThenPlaying, playingOnly;

    for (int i = 0; i < 73; ++i)
        stoppedThenPlaying.push_back (positionAt (rate, bpm, 0, false));

    const auto freeRunning = renderGain (*stoppedFirst, stoppedThenPlaying, blockSize);

    for (int i = 0; i < 100; ++i)
        playingOnly.push_back (positionAt (rate, bpm, songStart + i * blockSize, true));

    const auto afterStart = renderGain (*stoppedFirst, playingOnly, blockSize);
    const auto reference = renderGain (*playingAlready, playingOnly, blockSize);

    // The stopped instance was gating all along, and after the start both agree once the edge
    // smoothing has settled (well within 20 ms at 1 ms lag).
    EXPECT_LT (*std::min_element (freeRunning.begin(), freeRunning.end()), 0.01f);
    EXPECT_GT (*std::max_element (freeRunning.begin(), freeRunning.end()), 0.99f);
    EXPECT_LT (largestDifference (afterStart, reference, 960, afterStart.size()), 1.0e-5f);
}

TEST (EndToEnd, EveryLoopPassPlaysTheSameGate)
{
    // A one-bar loop over a five-step pattern: the pattern does not fit the loop, so only a
    // clock that follows the host's jump back plays every pass alike.
    constexpr double rate = 48000.0;
    auto plugin = loadBuiltPlugin (host::ChannelLayout::mono, rate, 500);
    ASSERT_NE (plugin, nullptr);
    plugin->setComponentState (makeBankDocument (makePattern (0, "x.xx.")));
    juce::String error;
    ASSERT_TRUE (plugin->setParameterFromText ("GateTime", "40", error)) << error;
    ASSERT_TRUE (plugin->setParameterFromText ("GateLag", "1", error)) << error;

    host::TransportSettings loop;
    loop.mode = host::TransportMode::looping;
    loop.bpm = 120.0;
    loop.loopStartPpq = 4.0;
    loop.loopEndPpq = 8.0;
    loop.startPpq = 4.0;

    const int barLength = 96000;
    juce::AudioBuffer<float> ones (1, 3 * barLength), gain;
    host::generateTestSignal (host::TestSignal::dc, rate, ones);
    host::renderOffline (*plugin, ones, gain, loop);

    const auto* g = gain.getReadPointer (0);
    float passDifference = 0.0f;

    for (int i = 960; i < barLength; ++i)
        for (int pass = 1; pass < 3; ++pass)
            passDifference = juce::jmax (passDifference, std::abs (g[pass * barLength + i] - g[i]));

    EXPECT_LT (passDifference, 1.0e-5f);

    // And the gate really moves within the bar.
    EXPECT_LT (juce::FloatVectorOperations::findMinimum (g, barLength), 0.01f);
    EXPECT_GT (juce::FloatVectorOperations::findMaximum (g, barLength), 0.99f);
}
