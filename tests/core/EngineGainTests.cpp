/*
 * Tests how the engine turns its gate pattern and parameters into gain, sample by sample. Each
 * test sets parameters and a pattern on an EngineRig, places the host's timeline, and then runs
 * audio through the engine with play() or process(). Where the input is left at its default, the
 * output is read directly as gain. Many expectations rest on steps of 6000 samples, so a sample
 * index gives both the step and the position inside it. Exact comparisons mark places where the
 * gain must have settled completely, bounds mark the smoothed edges between them.
 */
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>

using enginetests::EngineRig;

namespace
{
/** An input that is different at every sample and in each channel. */
juce::AudioBuffer<float> testSignal (int numChannels, int numSamples, int offset)
{
    // The offset is the block's start, so consecutive blocks form one continuous sine. The
    // channels are one radian apart, so swapped channels or a shifted sample would show as a
    // mismatch.
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, (float) std::sin (0.01 * (i + offset) + channel) * 0.8f);

    return buffer;
}

// The range is half-open and compares neighbours inside it only: from 3000 to 12000, the first
// pair is 3000 and 3001. A failed ASSERT leaves this helper but not the calling test.
void expectNonIncreasing (const std::vector<float>& values, int from, int to)
{
    for (int i = from + 1; i < to; ++i)
        ASSERT_LE (values[(std::size_t) i], values[(std::size_t) i - 1]) << "sample " << i;
}

void expectNonDecreasing (const std::vector<float>& values, int from, int to)
{
    for (int i = from + 1; i < to; ++i)
        ASSERT_GE (values[(std::size_t) i], values[(std::size_t) i - 1]) << "sample " << i;
}

// Compares exactly, so a gain that merely approaches the expected value fails.
void expectAll (const std::vector<float>& values, int from, int to, float expected)
{
    for (int i = from; i < to; ++i)
        ASSERT_EQ (values[(std::size_t) i], expected) << "sample " << i;
}
} // namespace

TEST (EngineGain, AllGatesOpenPassTheInputUnchanged)
{
    struct Case
    {
        float swing;
        float lag;
        float tie;
        float denominator;
        bool playing;
    };

    // No pattern is set, so this relies on the bank's start values leaving every gate open. Swing,
    // lag, tie and rate then have no edge to act on, whether the host is playing or stopped.
    for (const auto& testCase : { Case { 50.0f, 5.0f, 0.0f, 16.0f, true }, Case { 20.0f, 1.0f, 1.0f, 32.0f, true }, Case { 80.0f, 200.0f, 0.0f, 3.0f, false }, Case { 63.0f, 17.0f, 1.0f, 7.0f, false } })
    {
        EngineRig rig;
        rig.parameters.swing = testCase.swing;
        rig.parameters.gateLag = testCase.lag;
        rig.parameters.gateTie = testCase.tie;
        rig.parameters.rateDenominator = testCase.denominator;
        rig.hostPlaysAt (12345);
        rig.transport.isPlaying = testCase.playing;

        for (int block = 0; block < 40; ++block)
        {
            auto buffer = testSignal (2, 512, block * 512);
            // The engine works in place, so the input has to be copied before the call.
            const auto input = buffer;
            rig.process (buffer);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i));
        }
    }
}

TEST (EngineGain, AlternatingPatternOpensEvenStepsForHalfTheirLength)
{
    // 1 0 1 0 ..., gate time 50 %, lag 1 ms, intensity 100 %: steps of 6000 samples.
    EngineRig rig;
    rig.setPattern ({ 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0 });
    rig.parameters.gateTime = 50.0f;
    rig.parameters.gateLag = 1.0f;
    rig.hostPlaysAt (0);
    const auto gain = rig.play (24000).left;

    expectAll (gain, 0, 3001, 1.0f); // a sample whose fraction equals the gate time is still open
    EXPECT_GT (gain[3001], 0.95f);   // the edge is smoothed, not a jump
    EXPECT_LT (gain[3001], 1.0f);
    // Starts at 3000, the last fully open sample (3000 / 6000 is exactly 50 %), so the first drop
    // is checked too.
    expectNonIncreasing (gain, 3000, 12000);
    EXPECT_LT (gain[3001 + 240], 1.0e-3f);
    // The lag filter has to reach zero itself by the end of the step.
    expectAll (gain, 6000, 12000, 0.0f); // odd steps are silent

    EXPECT_LT (gain[12000], 0.05f); // the next even step rises smoothly
    expectNonDecreasing (gain, 12000, 15001);
    EXPECT_GT (gain[12000 + 240], 0.999f);
    EXPECT_LT (gain[15001 + 240], 1.0e-3f);
}

TEST (EngineGain, IntensitySetsTheDepthOfTheCut)
{
    EngineRig rig;
    rig.setPattern ({ 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0 });
    rig.parameters.gateTime = 50.0f;
    rig.parameters.gateLag = 1.0f;
    rig.parameters.gateIntensity = 40.0f;
    rig.hostPlaysAt (0);
    const auto recording = rig.play (12000, 512, 0.5f, -0.25f);

    // Samples 3001 to 5999 are left out because the lag is still moving the gain there.
    for (int i = 0; i < 3001; ++i)
    {
        ASSERT_EQ (recording.left[(std::size_t) i], 0.5f);
        ASSERT_EQ (recording.right[(std::size_t) i], -0.25f);
    }

    for (int i = 6000; i < 12000; ++i)
    {
        // A closed gate leaves 1 - 0.4 = 0.6 of the input: 0.3 on the left and -0.15 on the right.
        // The comparison allows for float rounding of that product.
        ASSERT_FLOAT_EQ (recording.left[(std::size_t) i], 0.5f * 0.6f);
        ASSERT_FLOAT_EQ (recording.right[(std::size_t) i], -0.25f * 0.6f);
    }
}

TEST (EngineGain, TieJoinsOpenStepsAndOnlyTheLastOfARunCloses)
{
    // Gates 1 1 1 0, gate time 25 %: a quarter step is 1500 samples.
    EngineRig tied;
    tied.setPattern ({ 1, 1, 1, 0 });
    tied.parameters.gateTime = 25.0f;
    tied.parameters.gateLag = 1.0f;
    tied.parameters.gateTie = 1.0f;
    tied.hostPlaysAt (0);
    const auto withTie = tied.play (24000 + 7000).left;

    expectAll (withTie, 0, 12000 + 1501, 1.0f); // steps 0 to 2 are one open gate
    EXPECT_LT (withTie[12000 + 1501 + 240], 1.0e-3f);
    expectAll (withTie, 18000, 24000, 0.0f);   // step 3 is silent
    EXPECT_GT (withTie[24000 + 1400], 0.999f); // and ties into step 0 of the next cycle
    // Sample 30500 lies 500 samples into step 1, across another tied boundary.
    EXPECT_GT (withTie[24000 + 6500], 0.999f);

    EngineRig untied;
    untied.setPattern ({ 1, 1, 1, 0 });
    untied.parameters.gateTime = 25.0f;
    untied.parameters.gateLag = 1.0f;
    untied.hostPlaysAt (0);
    const auto withoutTie = untied.play (24000).left;

    for (int step = 0; step < 3; ++step)
    {
        const auto start = step * 6000;
        EXPECT_GT (withoutTie[(std::size_t) (start + 1400)], 0.999f) << "step " << step;
        EXPECT_LT (withoutTie[(std::size_t) (start + 1501 + 240)], 1.0e-3f) << "step " << step;
    }

    expectAll (withoutTie, 18000, 24000, 0.0f);
}

TEST (EngineGain, GateValuesAreGainFactors)
{
    EngineRig rig;
    rig.setPattern ({ 0.5f, -1.0f });
    rig.hostPlaysAt (0);
    const auto gain = rig.play (12000).left;

    // Sample 5000 is in step 0, where the gain starts at its target, so equality holds. Sample
    // 11000 is in step 1 after a smoothed move from 0.5 to -1, hence the tolerance there.
    EXPECT_EQ (gain[5000], 0.5f);
    EXPECT_NEAR (gain[11000], -1.0f, 1.0e-5f); // a negative gate inverts the polarity
}

TEST (EngineGain, SelectedPatternChoosesLengthAndGates)
{
    // "PatternNumber" 3 plays pattern index 2: length element 2, gates from element 72 on.
    EngineRig rig;
    // Pattern index 0 is silent throughout, so playing it by mistake would fail the open-step
    // checks below.
    rig.setPattern ({ 0, 0, 0, 0 }, 0);
    rig.setPattern ({ 1, 0, 1, 1 }, 2);
    rig.parameters.patternNumber = 3.0f;
    rig.parameters.gateLag = 1.0f;
    rig.hostPlaysAt (0);
    const auto recording = rig.play (24000 + 6000);

    EXPECT_EQ (rig.engine.getStepClock().getLength(), 4);
    // Four steps of 6000 samples make a cycle of 24000, so this sample wraps to step 0.
    EXPECT_EQ (recording.steps[24000], 0);
    EXPECT_EQ (recording.left[5000], 1.0f);
    EXPECT_LT (recording.left[11000], 1.0e-3f);
    EXPECT_GT (recording.left[17000], 0.999f);
    EXPECT_GT (recording.left[23000], 0.999f);
}

TEST (EngineGain, MonoInputFeedsBothOutputs)
{
    EngineRig rig (48000.0, 512, 1, 2);
    rig.setPattern ({ 1, 0, 1, 1, 0 });
    rig.parameters.gateTime = 60.0f;
    rig.hostPlaysAt (0);

    // 60 blocks are 30720 samples, just over one cycle of five steps (30000).
    for (int block = 0; block < 60; ++block)
    {
        auto buffer = testSignal (2, 512, block * 512);
        const auto input = buffer;
        // Only channel 0 is real input here. If channel 1 leaked into the result, its hundredfold
        // level would break the checks below.
        buffer.applyGain (1, 0, 512, 100.0f); // whatever the host left in the second channel
        rig.process (buffer);

        for (int i = 0; i < 512; ++i)
        {
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
            ASSERT_LE (std::abs (buffer.getSample (0, i)), std::abs (input.getSample (0, i)));
        }
    }
}

TEST (EngineGain, MonoLayoutWritesOnlyItsOwnChannel)
{
    EngineRig rig (48000.0, 512, 1, 1);
    rig.setPattern ({ 0 });
    rig.hostPlaysAt (0);

    juce::AudioBuffer<float> buffer (1, 256);
    buffer.clear();

    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.5f);

    rig.process (buffer);
    // The very first sample is already silent: a closed first step does not fade down from open.
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 255), 0.0f);
}

TEST (EngineGain, ResetStartsFromTheCurrentValuesInsteadOfContinuingAFade)
{
    // An intensity fade: all steps closed, intensity moving from 100 % to 0 % (gain toward 1).
    {
        EngineRig rig;
        rig.setPattern ({ 0, 0 });
        // Settles the gain at zero with full intensity, so the change below has a fade to run.
        rig.process (512);
        rig.parameters.gateIntensity = 0.0f;
        const auto fading = rig.process (512);
        // Confirms that the fade is still under way; otherwise the reset would have nothing to cut
        // short.
        ASSERT_LT (fading.getSample (0, 511), 0.5f);

        rig.engine.requestReset();
        const auto afterReset = rig.process (512);

        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (afterReset.getSample (0, i), 1.0f);
    }
    // A lag fade: a slow fall after the steps were switched off.
    {
        EngineRig rig;
        // 200 ms is far longer than a block of 512 samples (about 11 ms at 48 kHz), so the fall
        // cannot finish within one block.
        rig.parameters.gateLag = 200.0f;
        rig.process (512);
        rig.setPattern ({ 0, 0 });
        const auto fading = rig.process (512);
        ASSERT_GT (fading.getSample (0, 511), 0.5f);

        rig.engine.requestReset();
        const auto afterReset = rig.process (512);
        EXPECT_EQ (afterReset.getSample (0, 0), 0.0f);
        EXPECT_EQ (afterReset.getSample (0, 511), 0.0f);

        // An empty block consumes a reset but leaves the lag filter to start from the next
        // block's first gain.
        korvalith::fillWithStartValues (rig.bank);
        rig.engine.requestReset();
        // Brings the filter to fully open, so a leftover state would be audible in the last check.
        ASSERT_EQ (rig.process (64).getSample (0, 63), 1.0f);

        rig.engine.requestReset();
        rig.process (0);
        rig.setPattern ({ 0, 0 });
        // With the 200 ms lag, a filter still holding 1 would start close to 1. Exactly zero shows
        // that it took its start from this block, not from the empty one.
        EXPECT_EQ (rig.process (64).getSample (0, 0), 0.0f);
    }
}

TEST (EngineGain, GateTimeGlidesInsteadOfJumping)
{
    EngineRig rig;
    // Lets the gate time settle at its starting value, which the lane expresses as a fraction: 1
    // means 100 %.
    rig.process (512);
    rig.parameters.gateTime = 0.0f;
    rig.process (512);

    const auto* lane = rig.engine.getGateTimeLane();
    // The first sample has already moved by one smoothing step, a fixed share of the remaining
    // distance to zero.
    EXPECT_NEAR (1.0f - lane[0], 0.00041664f, 1.0e-7f);

    for (int i = 1; i < 512; ++i)
    {
        ASSERT_LT (lane[i], lane[i - 1]);
        ASSERT_NEAR (lane[i], lane[i - 1] * (1.0f - 0.00041664f), 1.0e-6f);
    }

    // After 512 steps about 0.99958^512, or 0.81, remains, so the glide runs on well past this
    // block.
    EXPECT_GT (lane[511], 0.8f);
}
