#include "core/GateLagFilter.h"
#include "core/ParameterSmoother.h"
#include "core/TransportTracker.h"

#include <gtest/gtest.h>

#include <cmath>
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

TEST (Smoothing, LagFilterFollowsAPerSampleLagTime)
{
    korvalith::GateLagFilter constantLag;
    korvalith::GateLagFilter changingLag;
    constantLag.setSampleRate (48000.0);
    changingLag.setSampleRate (48000.0);

    std::vector<float> gainsA (200, 1.0f);
    std::vector<float> gainsB (200, 1.0f);
    std::vector<float> lagA (200, 0.001f);
    std::vector<float> lagB (200, 0.001f);
    gainsA[0] = gainsB[0] = 0.0f;

    for (std::size_t i = 100; i < 200; ++i)
        lagB[i] = 0.2f; // the second half is far slower

    constantLag.process (gainsA.data(), lagA.data(), true, 200);
    changingLag.process (gainsB.data(), lagB.data(), false, 200);

    EXPECT_EQ (gainsA[0], 0.0f); // started from the first gain
    EXPECT_EQ (gainsA[99], gainsB[99]);
    EXPECT_GT (gainsA[199] - gainsA[99], 10.0f * (gainsB[199] - gainsB[99]));
    EXPECT_EQ (lagB[150], smoothingCoefficient (1.0f / 48000.0f, 0.2f));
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
