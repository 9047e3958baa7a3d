#include "EngineRig.h"

#include <gtest/gtest.h>

using enginetests::EngineRig;

TEST (EngineTransport, StepsFollowTheHostFromPositionZero)
{
    // 48 kHz, 120 BPM, sixteenths, swing 50 %, length 16: a step is 6000 samples.
    EngineRig rig;
    rig.setPattern ({ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 });
    rig.hostPlaysAt (0);
    const auto recording = rig.play (96000 + 12000);

    EXPECT_EQ (recording.steps[5999], 0);
    EXPECT_EQ (recording.steps[6000], 1);
    EXPECT_EQ (recording.steps[95999], 15);
    EXPECT_EQ (recording.steps[96000], 0);

    for (std::size_t sample = 0; sample < recording.steps.size(); ++sample)
        ASSERT_EQ (recording.steps[sample], (int) (sample / 6000) % 16) << "sample " << sample;

    EXPECT_EQ (rig.hostTempo.load(), 120.0f);
}

TEST (EngineTransport, BlockStartingAtSongSample10000BeginsOnStep1)
{
    EngineRig rig;
    rig.setLength (16);
    rig.hostPlaysAt (10000);
    rig.process (512);

    EXPECT_EQ (rig.engine.getStepIndexLane()[0], 1);
    EXPECT_EQ (rig.currentStep.load(), 1);
}

TEST (EngineTransport, FreeRunsWhileStoppedAndJumpsToTheHostOnPlay)
{
    struct Case
    {
        bool hostGivesTempo;
        double bpm;
        int stepLength;
    };

    for (const auto& testCase : { Case { false, 0.0, 6000 }, Case { true, 60.0, 12000 }, Case { true, 120.0, 6000 } })
    {
        EngineRig rig;
        rig.setLength (16);
        rig.transport = {};
        rig.transport.hasBpm = testCase.hostGivesTempo;
        rig.transport.bpm = testCase.bpm;

        const auto recording = rig.play (40000);

        for (std::size_t sample = 0; sample < recording.steps.size(); ++sample)
            ASSERT_EQ (recording.steps[sample], (int) sample / testCase.stepLength % 16) << "sample " << sample;

        EXPECT_EQ (rig.hostTempo.load(), testCase.hostGivesTempo ? (float) testCase.bpm : 120.0f);

        // Play from song sample 30000 at 120 BPM: step 5, wherever the free-running clock was.
        rig.hostPlaysAt (30000);
        rig.process (64);
        EXPECT_EQ (rig.engine.getStepIndexLane()[0], 5);
        EXPECT_EQ (rig.currentStep.load(), 5);
    }
}

TEST (EngineTransport, RateChangeResynchronisesWhilePlayingOnly)
{
    // After 20000 samples of sixteenths the clock stands 8000 samples into its second pair. At
    // eighths (pairs of 24000) it would continue on step 2; put back in line with the host at song
    // sample 20000 it is on step 1.
    {
        EngineRig rig;
        rig.setLength (16);
        rig.hostPlaysAt (0);
        rig.play (20000, 500);

        rig.parameters.rateDenominator = 8.0f;
        const auto recording = rig.play (30000, 500);

        for (std::size_t i = 0; i < recording.steps.size(); ++i)
            ASSERT_EQ (recording.steps[i], (int) (20000 + i) / 12000 % 16) << "sample " << i;
    }
    {
        EngineRig rig;
        rig.setLength (16);
        rig.hostStoppedAt (0);
        rig.play (20000, 500);

        rig.parameters.rateDenominator = 8.0f;
        rig.process (500);
        EXPECT_EQ (rig.engine.getStepIndexLane()[0], 2);
        EXPECT_EQ (rig.engine.getStepClock().getPhase(), 8500.0);
    }
}

TEST (EngineTransport, TempoAndSwingChangesContinueFromThePhase)
{
    EngineRig rig;
    rig.setLength (16);
    rig.hostPlaysAt (0);
    rig.play (20000, 500);
    ASSERT_EQ (rig.engine.getStepClock().getPhase(), 8000.0);

    rig.parameters.swing = 70.0f;
    rig.transport.bpm = 100.0; // the host keeps its time running: no jump
    rig.process (500);
    EXPECT_EQ (rig.engine.getStepClock().getPhase(), 8500.0);
    EXPECT_EQ (rig.engine.getStepIndexLane()[0], 2);
}

TEST (EngineTransport, HostTimeJumpsResynchroniseButSmallDriftDoesNot)
{
    struct Case
    {
        juce::int64 nextBlockStart;
        bool jumps;
    };

    // After a block of 500 samples at song sample 20000, the next is expected at 20500.
    for (const auto& testCase : { Case { 20500, false }, Case { 20501, false }, Case { 20499, false }, Case { 20502, true }, Case { 20498, true }, Case { 50000, true } })
    {
        EngineRig rig;
        rig.setLength (16);
        rig.hostStoppedAt (0);
        rig.play (3000, 500); // free-running: phase 3000, out of line with the host

        rig.hostPlaysAt (20000);
        rig.process (500);
        rig.hostPlaysAt (testCase.nextBlockStart);
        rig.process (500);

        const auto expected = testCase.jumps ? (double) (testCase.nextBlockStart % 12000) : 20500.0 - 12000.0;
        EXPECT_EQ (rig.engine.getStepClock().getPhase(), expected + 500.0) << testCase.nextBlockStart;
    }
}

TEST (EngineTransport, ZeroSampleBlockLeavesCurrentStepUnchanged)
{
    EngineRig rig;
    rig.setLength (16);
    rig.hostPlaysAt (10000);
    rig.process (512);
    ASSERT_EQ (rig.currentStep.load(), 1);

    rig.hostPlaysAt (60000, 90.0); // a jump to step 7 at another tempo, in an empty block
    rig.process (0);
    EXPECT_EQ (rig.currentStep.load(), 1);
    EXPECT_EQ (rig.hostTempo.load(), 90.0f);
}

TEST (EngineTransport, ShrinkingThePatternWhileStoppedPlaysStepZeroAtOnce)
{
    EngineRig rig;
    rig.transport = {};
    rig.play (25 * 6000 + 100);
    ASSERT_EQ (rig.engine.getStepIndexLane()[0], 25);

    rig.setLength (1);
    rig.process (512);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (rig.engine.getStepIndexLane()[i], 0);

    EXPECT_EQ (rig.currentStep.load(), 0);
}

TEST (EngineTransport, PatternShrunkInAnEmptyBlockStartsAgainFromStepZero)
{
    // Stopped, late in a 32-step pattern (on the first step of a pair); the length goes to 1
    // during a block of 0 samples and back to 32 before the next block, which plays from step 0,
    // not from where the clock stood.
    EngineRig rig;
    rig.transport = {};
    rig.play (26 * 6000 + 100);
    ASSERT_EQ (rig.engine.getStepClock().getStepIndex(), 26);

    rig.setLength (1);
    rig.process (0);
    rig.setLength (32);
    rig.process (512);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (rig.engine.getStepIndexLane()[i], 0) << i;

    EXPECT_EQ (rig.currentStep.load(), 0);
}

TEST (EngineTransport, LengthChangeWhilePlayingResynchronises)
{
    EngineRig rig;
    rig.setLength (16);
    rig.hostPlaysAt (0);
    rig.play (100000, 500);

    // Pattern 2 has 5 steps: song sample 100000 lies in cycle position 100000 mod 60000.
    rig.setLength (5, 1);
    rig.parameters.patternNumber = 2.0f;
    rig.process (500);
    EXPECT_EQ (rig.engine.getStepClock().getLength(), 5);
    EXPECT_EQ (rig.currentStep.load(), (40000 / 6000) % 5);
}
