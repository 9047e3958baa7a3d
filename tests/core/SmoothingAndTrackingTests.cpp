#include "core/GateLagFilter.h"
#include "core/ParameterSmoother.h"
#include "core/TransportTracker.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

using korvalith::smoothingCoefficient;

TEST (Smoothing, CoefficientLawForParameterAndLagTimes)
{
    struct Case
    {
        float sampleRate;
        float seconds;
        float expected;
    };

    for (const auto& testCase : { Case { 48000.0f, 0.25f, 0.00041664f }, Case { 44100.0f, 0.25f, 0.00045347f }, Case { 48000.0f, 0.005f, 0.020660f }, Case { 48000.0f, 0.001f, 0.099916f }, Case { 48000.0f, 0.2f, 0.00052083f } })
    {
        const auto coefficient = smoothingCoefficient (1.0f / testCase.sampleRate, testCase.seconds);
        EXPECT_NEAR (coefficient, testCase.expected, testCase.expected * 2.0e-4f)
            << testCase.sampleRate << " Hz, " << testCase.seconds << " s";
    }

    korvalith::ParameterSmoother smoother;
    smoother.setSampleRate (48000.0);
    EXPECT_EQ (smoother.coefficient, smoothingCoefficient (1.0f / 48000.0f, 0.25f));
}

TEST (Smoothing, PeriodsLongerThanTheTimeFollowAtOnce)
{
    // 100 Hz and a 1 ms lag: without the limit the coefficient would be 59050 and the filter diverge.
    EXPECT_EQ (smoothingCoefficient (1.0f / 100.0f, 0.001f), 1.0f);
    EXPECT_EQ (smoothingCoefficient (1.0f / 1000.0f, 0.001f), 1.0f);
    EXPECT_EQ (smoothingCoefficient (1.0f / 2000.0f, 0.001f), 1.0f - 1.0f / 32.0f);
}

TEST (Smoothing, SmootherStartsAtItsTargetThenGlides)
{
    korvalith::ParameterSmoother smoother;
    smoother.setSampleRate (48000.0);
    std::vector<float> lane (64, -1.0f);

    EXPECT_TRUE (smoother.fill (lane.data(), 64, 0.7f));
    EXPECT_EQ (lane.front(), 0.7f);
    EXPECT_EQ (lane.back(), 0.7f);

    EXPECT_FALSE (smoother.fill (lane.data(), 64, 0.2f));
    EXPECT_LT (lane[0], 0.7f);
    EXPECT_GT (lane[63], 0.2f);
    EXPECT_EQ (smoother.current, lane[63]);

    smoother.restart();
    EXPECT_TRUE (smoother.fill (lane.data(), 0, 0.4f)); // an empty block still starts it
    EXPECT_EQ (smoother.current, 0.4f);
    EXPECT_TRUE (smoother.started);
}

namespace
{
/** Bits of a float, so that comparisons are exact and -0 differs from +0. */
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}
} // namespace

TEST (Smoothing, MovedSmootherSettlesWhereTheGlideStopsAndFillsExactlyAsTheGlide)
{
    struct Case
    {
        const char* what;
        double sampleRate;
        float from;
        float to;
    };

    // Each glide stops short of its target once a step is below half a unit in the last place;
    // toward 0 the step is flushed to zero first, near 1e-35.
    const Case cases[] {
        { "gate time 30 % to 50 % at 48 kHz", 48000.0, 0.3f, 0.5f },
        { "gate time 100 % to 0 at 48 kHz", 48000.0, 1.0f, 0.0f },
        { "intensity 0 to 100 % at 44.1 kHz", 44100.0, 0.0f, 1.0f },
        { "gate lag 200 ms to 1 ms at 192 kHz", 192000.0, 0.2f, 0.001f },
        { "gate lag 5 ms to 60 ms at 22.05 kHz", 22050.0, 0.005f, 0.06f },
    };

    const juce::ScopedNoDenormals flushed; // as on the audio thread

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        korvalith::ParameterSmoother smoother;
        smoother.setSampleRate (testCase.sampleRate);
        std::vector<float> lane (512);
        smoother.fill (lane.data(), 0, testCase.from);
        ASSERT_TRUE (smoother.isSettled (testCase.from));

        // The plain glide, a step per sample, beside the smoother's lanes.
        auto glided = testCase.from;
        auto settledAfter = -1;

        for (int block = 0; block < 4000 && settledAfter < 0; ++block)
        {
            const auto allSame = smoother.fill (lane.data(), (int) lane.size(), testCase.to);

            for (std::size_t i = 0; i < lane.size(); ++i)
            {
                glided = korvalith::ParameterSmoother::glide (glided, testCase.to, smoother.coefficient);
                ASSERT_EQ (bitsOf (lane[i]), bitsOf (glided)) << "block " << block << ", sample " << i;
            }

            EXPECT_EQ (allSame, bitsOf (lane.front()) == bitsOf (lane.back()));

            if (smoother.isSettled (testCase.to))
                settledAfter = block;
        }

        ASSERT_GE (settledAfter, 0) << "the glide settles within 4000 blocks";
        EXPECT_EQ (bitsOf (smoother.current), bitsOf (glided));
        // Short of the target by at most what one step cannot move: half a unit in the last place
        // over the coefficient.
        EXPECT_NEAR (smoother.current, testCase.to, std::max (std::abs (testCase.to), 1.0e-30f) * 1.2e-7f / smoother.coefficient);

        // Settled, every further block is the same value, the value the glide would give.
        EXPECT_TRUE (smoother.fill (lane.data(), (int) lane.size(), testCase.to));

        for (auto value : lane)
            ASSERT_EQ (bitsOf (value), bitsOf (korvalith::ParameterSmoother::glide (glided, testCase.to, smoother.coefficient)));

        EXPECT_EQ (bitsOf (smoother.current), bitsOf (glided));
    }
}

TEST (Smoothing, GlideStuckShortOfItsTargetCountsAsSettled)
{
    const juce::ScopedNoDenormals flushed;
    korvalith::ParameterSmoother smoother;
    smoother.setSampleRate (48000.0);
    std::vector<float> lane (48000);

    // 0.3 to 0.5 stops at 0.499964..., 100 % to 0 near 1e-35: neither reaches its target.
    for (const auto& [from, to] : { std::pair { 0.3f, 0.5f }, std::pair { 1.0f, 0.0f } })
    {
        smoother.restart();
        smoother.fill (lane.data(), 0, from);

        for (int second = 0; second < 10; ++second)
            smoother.fill (lane.data(), (int) lane.size(), to);

        EXPECT_NE (smoother.current, to);
        EXPECT_TRUE (smoother.isSettled (to)) << from << " to " << to << " stuck at " << smoother.current;
        EXPECT_FALSE (smoother.isSettled (from));
    }
}

TEST (Smoothing, LagFilterAtOneLagIsTheStepPerSampleBitForBit)
{
    // Square gates with long settled stretches (where the filter writes without running the
    // stages) and short ones (where it never settles), against the plain two-stage step.
    const juce::ScopedNoDenormals flushed;

    for (const auto lag : { 0.001f, 0.005f, 0.2f })
    {
        korvalith::GateLagFilter filter;
        filter.setSampleRate (48000.0);
        std::vector<float> gains (48000);

        for (std::size_t i = 0; i < gains.size(); ++i)
            gains[i] = (i / (i < 24000 ? 6000 : 7)) % 2 == 0 ? 1.0f : ((i / 13) % 3 == 0 ? 0.5f : 0.0f);

        const auto raw = gains;
        auto first = raw[0];
        auto second = raw[0];
        const auto coefficient = smoothingCoefficient (1.0f / 48000.0f, lag);

        for (std::size_t start = 0; start < gains.size(); start += 4096)
        {
            const auto length = (int) std::min<std::size_t> (4096, gains.size() - start);
            const auto* block = gains.data() + start;
            const auto sameFrom = filter.process (gains.data() + start, lag, length);
            ASSERT_TRUE (sameFrom >= 0 && sameFrom < length) << "lag " << lag << ", block at " << start;

            for (auto i = sameFrom; i < length; ++i)
                ASSERT_EQ (bitsOf (block[i]), bitsOf (block[sameFrom])) << "lag " << lag << ", block at " << start << ", sample " << i;
        }

        for (std::size_t i = 0; i < gains.size(); ++i)
            ASSERT_EQ (bitsOf (gains[i]), bitsOf (korvalith::GateLagFilter::step (raw[i], coefficient, first, second)))
                << "lag " << lag << ", sample " << i;

        EXPECT_EQ (gains[0], raw[0]); // started from the first gain
        EXPECT_EQ (filter.stage2, second);
    }
}

TEST (Smoothing, LagFilterSaysWhereItsGainsStopChanging)
{
    // Blocks of 64 gains; what process() returns for each of them in turn.
    struct Case
    {
        const char* what;
        float lag;
        std::vector<float> gainsBefore; // played first, one block each
        float (*gainAt) (int);
        int expected;
    };

    const auto onFromTen = [] (int i)
    { return i < 10 ? 0.0f : 1.0f; };
    const auto alternating = [] (int i)
    { return i % 2 == 0 ? 1.0f : 0.0f; };
    const auto open = [] (int)
    { return 1.0f; };

    const Case cases[] {
        { "starts settled on its first gain", 0.005f, {}, open, 0 },
        { "still settled in the next block", 0.005f, { 1.0f }, open, 0 },
        { "without lag, settled one sample after the gain changed", 0.0f, { 0.0f }, onFromTen, 11 },
        { "gliding to the end: the last sample alone", 0.2f, { 0.0f }, onFromTen, 63 },
        { "never settling: the last sample alone", 0.005f, { 0.0f }, alternating, 63 },
    };

    for (const auto& c : cases)
    {
        korvalith::GateLagFilter filter;
        filter.setSampleRate (48000.0);
        std::vector<float> gains (64);

        for (const auto before : c.gainsBefore)
        {
            std::fill (gains.begin(), gains.end(), before);
            filter.process (gains.data(), c.lag, 64);
        }

        for (int i = 0; i < 64; ++i)
            gains[(std::size_t) i] = c.gainAt (i);

        EXPECT_EQ (filter.process (gains.data(), c.lag, 64), c.expected) << c.what;
    }

    korvalith::GateLagFilter filter;
    EXPECT_EQ (filter.process (nullptr, 0.0f, 0), 0) << "no samples";
}

TEST (Tracking, ResynchronisesOnPlayJumpsLengthAndRateChanges)
{
    struct Case
    {
        const char* what;
        bool playing;
        double time;
        int length;
        double ratio;
        bool expected;
    };

    // Each case follows a playing block at time 1000 with 100 samples, length 16 and ratio 1/16,
    // and is itself a block of 100 samples.
    const Case cases[] {
        { "continuing", true, 1100.0, 16, 0.0625, false },
        { "one sample late", true, 1101.0, 16, 0.0625, false },
        { "one sample early", true, 1099.0, 16, 0.0625, false },
        { "a jump forward", true, 1101.5, 16, 0.0625, true },
        { "a jump back", true, 1098.5, 16, 0.0625, true },
        { "another length", true, 1100.0, 15, 0.0625, true },
        { "another ratio", true, 1100.0, 16, 0.125, true },
        { "stopped with a jump", false, 5000.0, 3, 0.5, false },
    };

    for (const auto& testCase : cases)
    {
        korvalith::TransportTracker tracker;
        EXPECT_TRUE (tracker.update (true, 1000.0, 100, 16, 0.0625)) << "first playing block";
        EXPECT_EQ (tracker.update (testCase.playing, testCase.time, 100, testCase.length, testCase.ratio), testCase.expected)
            << testCase.what;
        EXPECT_EQ (tracker.wasPlaying, testCase.playing);
        EXPECT_EQ (tracker.lastTimeInSamples, testCase.time);
    }

    korvalith::TransportTracker tracker;
    tracker.update (true, 0.0, 100, 16, 0.0625);
    tracker.update (false, 100.0, 100, 16, 0.0625);
    EXPECT_TRUE (tracker.update (true, 200.0, 100, 16, 0.0625)) << "playing again after a stop";
}
