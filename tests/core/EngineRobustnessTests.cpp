/*
 * Feeds the engine damaged, extreme or absent host values, parameters and pattern data, and checks
 * that the output stays finite and the clock stays in range. A test sets the rig's bank,
 * parameters and transport, processes blocks, then reads the output, the step lane, the clock and
 * the two published atomics. Several tests run a second engine on plain input and require exactly
 * equal results, so a fallback must match the normal path to the bit. The step lane describes the
 * latest processing only, so it is copied right after each block.
 */
#include "EngineRig.h"
#include "core/ExactlyEqual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using enginetests::allFinite;
using enginetests::EngineRig;

namespace
{
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<double>::infinity();
constexpr auto floatNan = std::numeric_limits<float>::quiet_NaN();
constexpr auto floatInfinity = std::numeric_limits<float>::infinity();

/** Plays a number of blocks with a fixed transport (only time and position move along). */
EngineRig::Recording playWithTransport (EngineRig& rig, korvalith::TransportSnapshot transport, int numBlocks)
{
    EngineRig::Recording recording;

    for (int block = 0; block < numBlocks; ++block)
    {
        // The rig rewrites its transport after each playing block and then sets hasPpq and hasBpm
        // to true. Assigning the caller's copy again keeps absent fields absent and odd values odd
        // in every block.
        rig.transport = transport;
        const auto output = rig.process (512);
        const auto* steps = rig.engine.getStepIndexLane();
        recording.steps.insert (recording.steps.end(), steps, steps + 512);

        for (int i = 0; i < 512; ++i)
            recording.left.push_back (output.getSample (0, i));

        // Time moves on by exactly one block, so the engine sees a host that runs without jumps.
        // The ppq keeps its first value, which counts only when the clock is put in line with the
        // host.
        if (transport.isPlaying)
            transport.timeInSamples += 512;
    }

    return recording;
}
} // namespace

// Each unusable tempo must give the same steps, output and published tempo as a host that reports
// 120. Playing and stopped are both run, because the tempo also sets the step length of the
// free-running clock.
TEST (EngineRobustness, UnusableHostTempoIsTakenAs120)
{
    for (const auto playing : { true, false })
    {
        korvalith::TransportSnapshot reference;
        reference.isPlaying = playing;
        reference.hasPpq = true;
        // At 120 BPM and 48 kHz a quarter note is 24000 samples, so 2.5 is sample 60000. With
        // sixteenths of 6000 samples that is step 10, or step 4 of this six-step pattern.
        reference.ppq = 2.5;
        reference.hasBpm = true;
        reference.bpm = 120.0;
        reference.hasTimeInSamples = true;

        EngineRig expectedRig;
        expectedRig.setPattern ({ 1, 0, 1, 1, 0, 1 });
        const auto expected = playWithTransport (expectedRig, reference, 40);

        for (const auto bpm : { 0.0, -120.0, notANumber, infinity, -infinity })
        {
            EngineRig rig;
            rig.setPattern ({ 1, 0, 1, 1, 0, 1 });
            auto transport = reference;
            transport.bpm = bpm;
            const auto recording = playWithTransport (rig, transport, 40);

            EXPECT_EQ (recording.steps, expected.steps) << "tempo " << bpm;
            EXPECT_EQ (recording.left, expected.left) << "tempo " << bpm;
            EXPECT_EQ (rig.hostTempo.load(), 120.0f) << "tempo " << bpm;
        }
    }
}

// The reference host gives no ppq at all. The others set hasPpq but hold NaN or an infinity, so
// the engine has to judge the value and not just the flag.
TEST (EngineRobustness, NonFiniteHostPositionIsTakenAsAbsent)
{
    korvalith::TransportSnapshot absent;
    absent.isPlaying = true;
    absent.hasBpm = true;
    absent.bpm = 97.0;
    absent.hasTimeInSamples = true;
    absent.timeInSamples = 777;

    EngineRig expectedRig;
    const auto expected = playWithTransport (expectedRig, absent, 20);
    ASSERT_EQ (expected.steps.front(), 0);

    for (const auto ppq : { notANumber, infinity, -infinity })
    {
        EngineRig rig;
        auto transport = absent;
        transport.hasPpq = true;
        transport.ppq = ppq;
        const auto recording = playWithTransport (rig, transport, 20);
        EXPECT_EQ (recording.steps, expected.steps) << "position " << ppq;
        EXPECT_TRUE (allFinite (recording.left));
    }
}

TEST (EngineRobustness, LongestStepsKeepAdvancing)
{
    // 16/1 at 20 BPM and 192 kHz: a pair of 73 728 000 samples, a first step of 36 864 000.
    EngineRig rig (192000.0, 512);
    rig.parameters.rateNumerator = 16.0f;
    rig.parameters.rateDenominator = 1.0f;
    rig.setPattern ({ 1, 0 });
    rig.parameters.gateLag = 1.0f;

    // Quarter note 63 + 511/512 is song sample 36 862 875, 1125 samples before the first step ends.
    rig.hostPlaysAt (36862875, 20.0);
    // Sets the exact binary fraction 63 + 511/512 in place of the product worked out by
    // hostPlaysAt, so that no rounding moves the step boundary. Only the first block needs it,
    // since the later ones follow on in time.
    rig.transport.ppq = 63.998046875;
    const auto recording = rig.play (4096);

    EXPECT_EQ (recording.steps[1124], 0);
    EXPECT_EQ (recording.steps[1125], 1);
    EXPECT_GT (recording.left[1000], 0.999f);
    // Sample 2000 lies 875 samples into the closed step, over 4 ms at 192 kHz, which is long
    // enough for a lag of 1 ms to die away.
    EXPECT_LT (recording.left[2000], 1.0e-3f);
    // The expected phase is 36866971. Floats are 4 apart at this size and cannot hold it, so an
    // exact match needs a phase kept in double precision.
    EXPECT_EQ (rig.engine.getStepClock().getPhase(), 36862875.0 + 4096.0);
}

// Stored lengths are floats and may hold anything, while the clock needs a whole number from 1 to
// 32. Fractions are cut off, so 7.9 gives 7, and 0.5 is raised to 1. NaN ends at 32. Converting
// NaN or a huge float straight to int is undefined in C++, so the limits have to come before the
// conversion.
TEST (EngineRobustness, DamagedPatternLengthsAreClampedBeforeTheClock)
{
    struct Case
    {
        float stored;
        int used;
    };

    for (const auto& testCase : { Case { 0.0f, 1 }, Case { -5.0f, 1 }, Case { 33.0f, 32 }, Case { 1.0e9f, 32 }, Case { floatNan, 32 }, Case { floatInfinity, 32 }, Case { -floatInfinity, 1 }, Case { 7.9f, 7 }, Case { 0.5f, 1 } })
    {
        for (const auto playing : { true, false })
        {
            EngineRig rig;
            rig.setLength (testCase.stored);
            rig.parameters.rateDenominator = 32.0f; // steps of 3000 samples
            rig.hostPlaysAt (0);
            // Clears only the playing flag and keeps the tempo, so the stopped run has the same
            // step length and counts freely from step 0.
            rig.transport.isPlaying = playing;
            // 70 steps cover two full cycles of the longest pattern, 64 steps, so the highest step
            // index is sure to appear.
            const auto recording = rig.play (3000 * 70);

            EXPECT_EQ (rig.engine.getStepClock().getLength(), testCase.used) << testCase.stored;
            const auto highest = *std::max_element (recording.steps.begin(), recording.steps.end());
            const auto lowest = *std::min_element (recording.steps.begin(), recording.steps.end());
            EXPECT_EQ (highest, testCase.used - 1) << testCase.stored;
            EXPECT_EQ (lowest, 0) << testCase.stored;
        }
    }
}

// The lag filter builds each value on its last one, so a single NaN let in would stay for good.
// The second cycle shows that the filter still opens and closes after the bad gates. The input is
// a constant 1, so the recorded output is the gain itself.
TEST (EngineRobustness, NonFiniteGatesAreSilentAndLeaveTheLagFilterWorking)
{
    for (const auto tie : { 0.0f, 1.0f })
    {
        EngineRig rig;
        rig.setPattern ({ floatNan, 1.0f, floatInfinity, -floatInfinity });
        rig.parameters.gateLag = 1.0f;
        rig.parameters.gateTie = tie;
        // A step is 6000 samples, so at 50 % its gate is open for the first 3000. Offset 2500 is
        // read while open and 5000 after closing.
        rig.parameters.gateTime = 50.0f;
        rig.hostPlaysAt (0);
        const auto gain = rig.play (48000).left;

        ASSERT_TRUE (allFinite (gain));

        for (int cycle = 0; cycle < 2; ++cycle)
        {
            const auto base = (std::size_t) cycle * 24000;
            EXPECT_LT (std::abs (gain[base + 5000]), 1.0e-3f) << "tie " << tie;  // step 0 (NaN)
            EXPECT_GT (gain[base + 6000 + 2500], 0.999f) << "tie " << tie;       // step 1 opens
            // With tie on, a next gate other than zero would hold step 1 open to its end. The
            // infinity in step 2 must count as zero here too, not only when it is played itself.
            EXPECT_LT (gain[base + 6000 + 5000], 1.0e-3f) << "tie " << tie;      // and closes: step 2 counts as off
            EXPECT_LT (std::abs (gain[base + 17000]), 1.0e-3f) << "tie " << tie; // steps 2 and 3 silent
            EXPECT_LT (std::abs (gain[base + 23000]), 1.0e-3f) << "tie " << tie;
        }
    }
}

// The filter takes the difference of neighbouring gates. From 3.0e38 to -3.0e38 that is 6.0e38,
// beyond the largest float of about 3.4e38, so the gates have to be limited before they reach it.
TEST (EngineRobustness, HugeGatesCannotOverflowTheLagFilter)
{
    EngineRig rig;
    rig.setPattern ({ 3.0e38f, -3.0e38f, 3.0e38f, 0.0f });
    rig.parameters.rateDenominator = 32.0f;
    rig.parameters.gateLag = 1.0f;
    rig.hostPlaysAt (0);
    const auto gain = rig.play (48000).left;

    ASSERT_TRUE (allFinite (gain));
    // The filter starts on the first gate's value instead of rising to it, so the match is exact.
    // The next step glides down to the negative limit, hence the tolerance there.
    EXPECT_EQ (gain[2900], korvalith::GateSequencerEngine::kGateLimit);
    EXPECT_NEAR (gain[5900], -korvalith::GateSequencerEngine::kGateLimit, 1.0f);
}

TEST (EngineRobustness, ResynchronisingToPositionZeroStartsOnStepZero)
{
    // Stopped inside step 1 (the second step of a pair), then played from position 0.
    EngineRig rig;
    rig.setLength (16);
    rig.transport = {};
    rig.play (6000 + 100);
    // The clock must stand in the second half of a pair, or the check below would pass even if
    // resynchronising left that half set.
    ASSERT_EQ (rig.engine.getStepClock().getSecondHalf(), 1);

    rig.hostPlaysAt (0);
    rig.process (512);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (rig.engine.getStepIndexLane()[i], 0) << "sample " << i;

    EXPECT_EQ (rig.currentStep.load(), 0);
}

// The small engine has to cut these blocks into pieces of at most 64 samples, for example 1000
// into 15 pieces and a rest of 40. The large one takes each in a single piece. Filter, smoother
// and clock state must carry over from piece to piece without a trace.
TEST (EngineRobustness, BlocksLongerThanPreparedAreProcessedInPieces)
{
    EngineRig small (48000.0, 64);
    EngineRig large (48000.0, 4096);

    for (auto* rig : { &small, &large })
    {
        rig->setPattern ({ 1, 0, 1, 1, 0 });
        rig->parameters.gateTime = 40.0f;
        rig->parameters.gateLag = 2.0f;
        rig->parameters.swing = 61.0f;
        rig->hostPlaysAt (5000);
    }

    ASSERT_EQ (small.engine.getLaneLength(), 64);

    for (const auto blockSize : { 1000, 64, 65, 3333, 0, 4096 })
    {
        // The parameters move in the middle of the run, so the smoothers glide across pieces.
        small.parameters.gateIntensity = large.parameters.gateIntensity = (float) (blockSize % 97);

        juce::AudioBuffer<float> bufferSmall (2, blockSize);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                bufferSmall.setSample (channel, i, (float) std::cos (0.003 * i + channel));

        auto bufferLarge = bufferSmall;
        small.process (bufferSmall);
        large.process (bufferLarge);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (bufferSmall.getSample (channel, i), bufferLarge.getSample (channel, i)) << blockSize;

        // The published step belongs to the start of the whole block. The block of 3333 starts on
        // step 0 and ends on step 1, so a later piece must not overwrite it.
        EXPECT_EQ (small.currentStep.load(), large.currentStep.load());
        EXPECT_EQ (small.engine.getStepClock().getPhase(), large.engine.getStepClock().getPhase());
    }
}

TEST (EngineRobustness, LanesFollowTheLastPreparedBlockSize)
{
    korvalith::GateSequencerEngine engine;
    engine.prepare (48000.0, 512);
    // Preparing again with a smaller block must shorten the lanes too, as their length is also the
    // size of the pieces.
    engine.prepare (44100.0, 128);
    EXPECT_EQ (engine.getLaneLength(), 128);

    // No usable size, or one far beyond any block: lanes of a sensible length, longer blocks in pieces.
    engine.prepare (44100.0, 0);
    EXPECT_EQ (engine.getLaneLength(), korvalith::GateSequencerEngine::kFallbackLaneLength);
    engine.prepare (44100.0, 1 << 30);
    EXPECT_EQ (engine.getLaneLength(), korvalith::GateSequencerEngine::kLongestLane);
    EXPECT_TRUE (engine.isPrepared());
}

TEST (EngineRobustness, UnpreparedEnginePassesTheInputThrough)
{
    // Never prepared, or prepared with a sample rate that is no rate at all.
    for (const auto sampleRate : { 48000.0, -1.0, 0.0, notANumber, infinity, 1.0e300 })
    {
        // 48000 only marks the case in which prepare is not called. The other rates go to prepare
        // and must leave the engine unprepared; 1.0e300 is finite as a double but too large for a
        // float.
        const auto neverPrepared = korvalith::exactlyEqual (sampleRate, 48000.0);
        korvalith::GateSequencerEngine engine;
        korvalith::PatternBank bank;
        korvalith::fillWithStartValues (bank);
        std::atomic<float> hostTempo { 33.0f };
        std::atomic<int> currentStep { 7 };

        if (! neverPrepared)
            engine.prepare (sampleRate, 512);

        EXPECT_FALSE (engine.isPrepared());

        juce::AudioBuffer<float> buffer (2, 300);
        for (int i = 0; i < 300; ++i)
        {
            buffer.setSample (0, i, 0.25f);
            // Leftover data in the second channel, which is an output but not an input in this
            // call. It must be replaced by the first channel's input.
            buffer.setSample (1, i, 99.0f);
        }

        engine.process (buffer, 1, 2, {}, {}, bank, hostTempo, currentStep);

        for (int i = 0; i < 300; ++i)
        {
            ASSERT_EQ (buffer.getSample (0, i), 0.25f);
            ASSERT_EQ (buffer.getSample (1, i), 0.25f); // a mono input feeds both outputs
        }

        // 33 and 7 are the values set before the call, so any write by the unprepared engine would
        // show.
        EXPECT_EQ (hostTempo.load(), 33.0f);
        EXPECT_EQ (currentStep.load(), 7);
    }
}

// Crosses sample rates with tempos while one strange value at a time fills the parameters, the
// gates and the second pattern's length. The output must stay finite, and the published step must
// stay a valid index from 0 to 31.
TEST (EngineRobustness, NothingNonFiniteFromAnyStateOrHost)
{
    const float strangeValues[] { floatNan, floatInfinity, -floatInfinity, -1.0e30f, 1.0e30f, 0.0f, -3.0f, 1.0e-40f };
    const double strangeTempos[] { 1.0e-300, 1.0e300, 1.0e-5, 5.0e5, 33.3 };
    const double sampleRates[] { 1.0, 100.0, 48000.0, 1.0e7 };

    int combination = 0;

    for (const auto sampleRate : sampleRates)
    {
        for (const auto tempo : strangeTempos)
        {
            EngineRig rig (sampleRate, 256);
            const auto value = strangeValues[(std::size_t) combination++ % std::size (strangeValues)];
            rig.setPattern ({ value, 1.0f, -value, 0.5f, 1.0e-40f });
            rig.setLength (value, 1);
            rig.parameters = { value, value, value, value, value, value, value, value };
            rig.parameters.patternNumber = (combination % 2 == 0) ? 2.0f : value;

            for (int block = 0; block < 12; ++block)
            {
                // Block starts are 1000 samples apart, more than the 256 usually processed, so the
                // host time keeps jumping. Every third block lies before the song's start, for
                // example -998000 for block 2.
                rig.hostPlaysAt ((block % 3 == 2 ? -1000000 : 0) + block * 1000, tempo);
                rig.transport.isPlaying = block % 5 != 4;
                // Blocks 3, 7 and 11 get finite positions of -2.0e300, 2.0e300 and 6.0e300, far
                // beyond any integer type.
                rig.transport.ppq = block % 4 == 3 ? 1.0e300 * (block - 5) : rig.transport.ppq;

                // Block 6 is longer than the prepared 256 samples, so the strange values also pass
                // through processing in pieces.
                const auto output = rig.process (block == 6 ? 700 : 256, 0.7f, -0.7f);

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < output.getNumSamples(); ++i)
                        ASSERT_TRUE (std::isfinite (output.getSample (channel, i)))
                            << "rate " << sampleRate << " tempo " << tempo << " value " << value;

                // The tempo is published as a float, and 1.0e300 would become infinite there
                // without a limit.
                ASSERT_TRUE (std::isfinite (rig.hostTempo.load()));
                ASSERT_GE (rig.currentStep.load(), 0);
                ASSERT_LT (rig.currentStep.load(), 32);
            }

            // Back to sane settings and reset: the engine recovers at once.
            rig.parameters = {};
            korvalith::fillWithStartValues (rig.bank);
            rig.hostPlaysAt (0);
            // Without the reset, the lag filter and the smoothers would glide on from the values
            // that the strange settings left in them.
            rig.engine.requestReset();
            const auto output = rig.process (256, 0.7f, -0.7f);
            // Exact equality means that the gain is exactly 1 by the end of the first block.
            EXPECT_EQ (output.getSample (0, 255), 0.7f) << "rate " << sampleRate << " tempo " << tempo;
        }
    }
}
