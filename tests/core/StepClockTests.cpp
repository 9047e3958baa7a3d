/*
 * Checks the step clock, which turns elapsed samples or a host position into a step number and a
 * fraction within that step. Small helpers build a clock from a table row, drive it, and compare
 * positions down to the bits of the phase. Plain tests pin lengths, steps and fractions that can
 * be worked out by hand. The others use single-sample advances as the reference that long
 * advances, block runs and resynchronising have to match exactly. A clock keeps its position
 * between calls, so most tests depend on what was run before a geometry change or a comparison.
 */
#include "core/ExactlyEqual.h"
#include "core/StepClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using korvalith::StepClock;

namespace
{
// Everything that fixes a clock's geometry. The step is numerator/denominator of a whole note, so
// 1/16 at 120 BPM and 48 kHz is 6000 samples and a pair is 12000. Length counts the steps of the
// pattern.
struct ClockSetting
{
    float sampleRate;
    float tempo;
    int numerator;
    int denominator;
    // Share of a pair taken by its first step: 0.5 is even, 0.75 splits 12000 samples into 9000
    // and 3000.
    float swing;
    int length;
};

StepClock makeClock (const ClockSetting& setting)
{
    StepClock clock;
    clock.setSampleRate (setting.sampleRate);
    // The cast keeps the division out of integer arithmetic, where 1 / 16 would be 0.
    clock.setGeometry ((double) setting.numerator / (double) setting.denominator, setting.tempo, setting.swing, setting.length);
    return clock;
}

// Compares where two clocks stand, not their geometry, so it tells something only for clocks set
// up alike. The phase is compared as raw bytes: a difference in the last bit counts, and so does
// the sign of a zero.
bool samePosition (const StepClock& a, const StepClock& b)
{
    const auto phaseA = a.getPhase();
    const auto phaseB = b.getPhase();
    return std::memcmp (&phaseA, &phaseB, sizeof (double)) == 0
        && a.getPairBase() == b.getPairBase()
        && a.getSecondHalf() == b.getSecondHalf();
}

/** Advances one sample at a time; counts the samples whose new phase was rounded, i.e. is
    neither phase + 1 nor phase + 1 - pairLength exactly.
*/
long long advanceSampleBySample (StepClock& clock, long long count)
{
    long long roundedSteps = 0;

    for (long long i = 0; i < count; ++i)
    {
        // Taken in double before the advance. A phase that fits a float plus 1 is exact here, so a
        // difference afterwards shows that the clock itself rounded.
        const auto exact = clock.getPhase() + 1.0;
        clock.advanceOneSample();
        const auto phase = clock.getPhase();

        // Two exact results are allowed because an advance past the pair's end subtracts the pair
        // length. With pairs of 12000, phase 11999 goes to 0 and is not counted as rounded.
        if (! korvalith::exactlyEqual (phase, exact) && ! korvalith::exactlyEqual (phase, exact - clock.getPairLength()))
            ++roundedSteps;
    }

    return roundedSteps;
}

// Runs the caller's clock, which stays numSamples further on afterwards; a second call continues
// from there. The fractions are dropped.
std::vector<int> stepsOf (StepClock& clock, int numSamples)
{
    std::vector<std::int32_t> steps ((std::size_t) numSamples);
    std::vector<float> fractions ((std::size_t) numSamples);
    clock.run (steps.data(), fractions.data(), numSamples);
    return { steps.begin(), steps.end() };
}

/** The steps of a lane as (step, samples) runs. */
std::vector<std::pair<int, int>> runsOf (const std::vector<int>& steps)
{
    std::vector<std::pair<int, int>> runs;

    for (auto step : steps)
    {
        // A new run opens with 0 samples and the increment below counts its first one. Only
        // neighbours are merged, so a step that returns later gets a run of its own, while a
        // pattern of one step gives a single run however many steps pass.
        if (runs.empty() || runs.back().first != step)
            runs.emplace_back (step, 0);

        ++runs.back().second;
    }

    return runs;
}
} // namespace

TEST (StepClock, GeometryOfSixteenthsAt120BeatsPerMinute)
{
    auto even = makeClock ({ 48000.0f, 120.0f, 1, 16, 0.5f, 16 });
    EXPECT_EQ (even.getPairLength(), 12000.0);
    EXPECT_EQ (even.getFirstLength(), 6000.0);
    EXPECT_EQ (even.getSecondLength(), 6000.0);
    // The cycle is length times the pair, 16 * 12000, which is two passes of the pattern. An odd
    // length needs both passes before pairs and steps line up again.
    EXPECT_EQ (even.getCycleLength(), 192000.0);
    EXPECT_FALSE (even.countsInDoublePrecision());

    auto swung = makeClock ({ 48000.0f, 120.0f, 1, 16, 0.75f, 16 });
    EXPECT_EQ (swung.getFirstLength(), 9000.0);
    EXPECT_EQ (swung.getSecondLength(), 3000.0);
}

TEST (StepClock, SwungPairsAndOddLengthAlternateLongAndShortPlaces)
{
    // Length 5 pairs (0,1) (2,3) (4,0) (1,2) (3,4) over one cycle of ten steps, then starts over.
    auto clock = makeClock ({ 48000.0f, 120.0f, 1, 16, 0.75f, 5 });
    // Five pairs make the full cycle of ten steps; the extra 9000 samples are the long first step
    // of the next cycle and show that it starts over at step 0.
    const auto runs = runsOf (stepsOf (clock, 5 * 12000 + 9000));

    const std::vector<std::pair<int, int>> expected {
        { 0, 9000 },
        { 1, 3000 },
        { 2, 9000 },
        { 3, 3000 },
        { 4, 9000 },
        { 0, 3000 },
        { 1, 9000 },
        { 2, 3000 },
        { 3, 9000 },
        { 4, 3000 },
        { 0, 9000 }
    };
    EXPECT_EQ (runs, expected);
}

TEST (StepClock, FractionRisesFromZeroAcrossEachStep)
{
    auto clock = makeClock ({ 48000.0f, 120.0f, 1, 16, 0.75f, 16 });
    std::vector<std::int32_t> steps (12000);
    std::vector<float> fractions (12000);
    clock.run (steps.data(), fractions.data(), 12000);

    // The first step lasts 9000 samples and the second 3000, so their middles are at 4500 and 9000
    // + 1500. The last sample has fraction 2999 / 3000, just under 1.
    EXPECT_EQ (fractions[0], 0.0f);
    EXPECT_FLOAT_EQ (fractions[4500], 0.5f);
    EXPECT_EQ (fractions[9000], 0.0f);
    EXPECT_FLOAT_EQ (fractions[10500], 0.5f);
    EXPECT_LT (fractions[11999], 1.0f);
    EXPECT_GT (fractions[11999], 0.999f);
}

TEST (StepClock, NewStepLengthsMoveThePhaseIntoTheRightStep)
{
    // 8000 samples into the second pair of sixteenths: step 3. As eighths the same phase lies in
    // the first step of its pair, so the very next sample plays step 2, with its fraction.
    auto clock = makeClock ({ 48000.0f, 120.0f, 1, 16, 0.5f, 16 });
    // 20000 is one pair of 12000 plus 8000, and 8000 lies past the first 6000, hence step 2 + 1.
    clock.advance (20000);
    ASSERT_EQ (clock.getStepIndex(), 3);

    // The phase of 8000 and the pair base of 2 survive the change; only the border inside the pair
    // moves, from 6000 to 12000. The step index has to follow at once, before any sample is run.
    clock.setGeometry (1.0 / 8.0, 120.0f, 0.5f, 16);
    EXPECT_EQ (clock.getStepIndex(), 2);

    std::vector<std::int32_t> steps (2);
    std::vector<float> fractions (2);
    clock.run (steps.data(), fractions.data(), 2);
    EXPECT_EQ (steps[0], 2);
    EXPECT_FLOAT_EQ (fractions[0], 8000.0f / 12000.0f);
}

TEST (StepClock, ShrinkingThePatternRestartsTheCountAtStepZero)
{
    auto clock = makeClock ({ 48000.0f, 120.0f, 1, 16, 0.5f, 32 });
    clock.advance (25 * 6000 + 100);
    ASSERT_EQ (clock.getStepIndex(), 25);

    // Step 25 does not exist in a pattern of one step, so a pair base kept from the old length
    // would give steps out of range. The 20000 samples also cross a pair's end at 12000, which
    // checks the wrap with the new length.
    clock.setGeometry (1.0 / 16.0, 120.0f, 0.5f, 1);
    const auto steps = stepsOf (clock, 20000);

    for (auto step : steps)
        ASSERT_EQ (step, 0);
}

//==============================================================================
/** One case of the closed-form advance: a geometry, a count from the cycle start, a further count
    from where that left the clock, and a new geometry with a third count.
*/
struct AdvanceCase
{
    const char* name;
    ClockSetting setting;
    long long firstCount;
    long long secondCount;
    ClockSetting changed;
    long long thirdCount;
};

// GoogleTest finds this through the argument's type and prints the case name in failure messages
// instead of the bytes of the struct.
static void PrintTo (const AdvanceCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

class ClosedFormAdvance : public ::testing::TestWithParam<AdvanceCase>
{
};

// Takes two equal clocks through the same three counts, one in single calls and one sample by
// sample, and compares after each count, so a failure shows which stage went wrong.
TEST_P (ClosedFormAdvance, IsBitIdenticalToSingleSampleAdvances)
{
    const auto& testCase = GetParam();
    auto closedForm = makeClock (testCase.setting);
    auto stepByStep = makeClock (testCase.setting);
    closedForm.restart();
    stepByStep.restart();

    closedForm.advance (testCase.firstCount);
    advanceSampleBySample (stepByStep, testCase.firstCount);
    ASSERT_TRUE (samePosition (closedForm, stepByStep))
        << "phase " << closedForm.getPhase() << " vs " << stepByStep.getPhase()
        << ", pair base " << closedForm.getPairBase() << " vs " << stepByStep.getPairBase();

    // Starts from wherever the first count ended. In the first table row, 191999 + 6001 samples
    // finish the cycle of 192000 and stop exactly on the border between steps 0 and 1.
    closedForm.advance (testCase.secondCount);
    advanceSampleBySample (stepByStep, testCase.secondCount);
    ASSERT_TRUE (samePosition (closedForm, stepByStep))
        << "phase " << closedForm.getPhase() << " vs " << stepByStep.getPhase();

    // Neither clock is restarted, so the old phase meets the new geometry and may lie beyond the
    // new pair. In the tempo raise case it is 47011 when pairs shrink from 96000 to 24000 samples.
    for (auto* clock : { &closedForm, &stepByStep })
    {
        clock->setSampleRate (testCase.changed.sampleRate);
        clock->setGeometry ((double) testCase.changed.numerator / testCase.changed.denominator,
                            testCase.changed.tempo,
                            testCase.changed.swing,
                            testCase.changed.length);
    }

    closedForm.advance (testCase.thirdCount);
    advanceSampleBySample (stepByStep, testCase.thirdCount);
    ASSERT_TRUE (samePosition (closedForm, stepByStep))
        << "phase " << closedForm.getPhase() << " vs " << stepByStep.getPhase();
}

TEST_P (ClosedFormAdvance, RunningAStretchAtATimeWritesWhatSingleSamplesWrite)
{
    // One sample per call always takes the plain advance rule; longer calls write whole stretches.
    const auto& testCase = GetParam();
    auto stretches = makeClock (testCase.setting);
    auto singles = makeClock (testCase.setting);
    const auto numSamples = 50000;
    std::vector<std::int32_t> stepsA ((std::size_t) numSamples), stepsB ((std::size_t) numSamples);
    std::vector<float> fractionsA ((std::size_t) numSamples), fractionsB ((std::size_t) numSamples);

    for (auto* clock : { &stretches, &singles })
        clock->advance (testCase.firstCount);

    // The second part goes on from the position the first one left, with the changed geometry, so
    // stretches are also checked from a phase that the new lengths did not produce.
    for (int part = 0; part < 2; ++part)
    {
        if (part == 1)
        {
            for (auto* clock : { &stretches, &singles })
            {
                clock->setSampleRate (testCase.changed.sampleRate);
                clock->setGeometry ((double) testCase.changed.numerator / testCase.changed.denominator,
                                    testCase.changed.tempo,
                                    testCase.changed.swing,
                                    testCase.changed.length);
            }
        }

        // 50000 is not a multiple of 4099: twelve full calls are followed by one of 812. Call
        // borders thus fall at varying places within the steps, as a stretch cut off by the end of
        // a block must resume correctly.
        for (int done = 0; done < numSamples; done += 4099)
        {
            const auto n = std::min (4099, numSamples - done);
            stretches.run (stepsA.data() + done, fractionsA.data() + done, n);
        }

        for (int i = 0; i < numSamples; ++i)
            singles.run (stepsB.data() + i, fractionsB.data() + i, 1);

        ASSERT_EQ (stepsA, stepsB) << "part " << part;
        // Compared as bytes because float equality would accept -0 for +0.
        ASSERT_EQ (std::memcmp (fractionsA.data(), fractionsB.data(), sizeof (float) * (std::size_t) numSamples), 0)
            << "part " << part;
        ASSERT_TRUE (samePosition (stretches, singles)) << "part " << part;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, ClosedFormAdvance, ::testing::Values (
    AdvanceCase { "WholeStepsToEveryBoundary",   { 48000.0f, 120.0f, 1, 16, 0.5f, 16 }, 191999, 6001,
                                                 { 48000.0f, 120.0f, 1, 16, 0.5f, 16 }, 12000 },
    AdvanceCase { "FractionalPairSwingLow",      { 44100.0f, 133.7f, 3, 7, 0.2f, 5 }, 97001, 123457,
                                                 { 44100.0f, 97.3f, 3, 7, 0.2f, 5 }, 250001 },
    AdvanceCase { "FractionalPairSwingHigh",     { 44100.0f, 133.7f, 3, 7, 0.8f, 31 }, 1000003, 777777,
                                                 { 44100.0f, 133.7f, 5, 9, 0.8f, 31 }, 999999 },
    AdvanceCase { "PairJustBelowAPowerOfTwo",    { 48000.0f, 703.17f, 1, 16, 0.63f, 32 }, 65500, 3001,
                                                 { 48000.0f, 351.58f, 1, 16, 0.37f, 32 }, 131001 },
    AdvanceCase { "ShortPairsManyWraps",         { 8000.0f, 50000.0f, 1, 32, 0.8f, 7 }, 33, 1000,
                                                 { 8000.0f, 999.0f, 1, 32, 0.35f, 3 }, 359 },
    AdvanceCase { "TempoRaiseLeavesPhaseBeyond", { 48000.0f, 60.0f, 1, 4, 0.5f, 9 }, 47000, 11,
                                                 { 48000.0f, 240.0f, 1, 4, 0.5f, 9 }, 500000 },
    AdvanceCase { "LongestSinglePrecisionPairs", { 44100.0f, 21.0f, 16, 1, 0.73f, 2 }, 16127999, 16128007,
                                                 { 44100.0f, 21.0f, 16, 1, 0.73f, 2 }, 5 },
    AdvanceCase { "LongPairsInDoublePrecision",  { 192000.0f, 20.3f, 16, 1, 0.73f, 32 }, 52000001, 30000000,
                                                 { 192000.0f, 20.0f, 16, 1, 0.5f, 32 }, 1000 },
    AdvanceCase { "FromLongPairsBackToShort",    { 192000.0f, 20.0f, 16, 1, 0.5f, 1 }, 40000000, 3,
                                                 { 192000.0f, 120.0f, 1, 16, 0.5f, 1 }, 100000 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
// clang-format on

TEST (StepClock, FinePhasesMeetingLongStepsRoundLikeSingleSamples)
{
    // Pairs of 2.4 samples leave phases with many fractional bits; steps of hundreds of samples
    // then make phase + 1 round at every power of two it passes, and stepping over them directly
    // would round differently now and then.
    long long roundedSteps = 0;

    for (int offset = 1; offset <= 300; ++offset)
    {
        auto closedForm = makeClock ({ 8000.0f, 50000.0f, 1, 32, 0.8f, 7 });
        closedForm.advance (offset);
        // Copied after the advance, so all four clocks start from the same fine phase, bit for
        // bit. Each then goes its own way: one long advance, single advances, one long run and
        // single runs.
        auto stepByStep = closedForm;
        auto stretches = closedForm;
        auto singles = closedForm;

        for (auto* clock : { &closedForm, &stepByStep, &stretches, &singles })
            clock->setGeometry (1.0 / 32.0, 0.73f, 0.61f, 3);

        // At 0.73 BPM a pair is about 164384 samples, so the phase climbs without wrapping and
        // passes the powers of two up to 4096.
        closedForm.advance (5000);
        roundedSteps += advanceSampleBySample (stepByStep, 5000);
        ASSERT_TRUE (samePosition (closedForm, stepByStep)) << "offset " << offset;

        std::vector<std::int32_t> stepsA (5000), stepsB (5000);
        std::vector<float> fractionsA (5000), fractionsB (5000);
        stretches.run (stepsA.data(), fractionsA.data(), 5000);

        for (int i = 0; i < 5000; ++i)
            singles.run (stepsB.data() + i, fractionsB.data() + i, 1);

        ASSERT_EQ (stepsA, stepsB) << "offset " << offset;
        ASSERT_EQ (std::memcmp (fractionsA.data(), fractionsB.data(), sizeof (float) * 5000), 0) << "offset " << offset;
        ASSERT_TRUE (samePosition (stretches, singles)) << "offset " << offset;
    }

    // Summed over all 300 offsets. Were it 0, the comparisons above would have met no rounding and
    // shown nothing about it.
    EXPECT_GT (roundedSteps, 0);
}

TEST (StepClock, TableOfAdvancesIncludesRoundedPhases)
{
    // The identity above only proves something about rounding if some case actually rounds.
    auto clock = makeClock ({ 48000.0f, 703.17f, 1, 16, 0.63f, 32 });
    // Same geometry and first count as the table row with pairs just below a power of two; they
    // are about 2047.9 samples long. Keep the two in step when changing either.
    clock.restart();
    EXPECT_GT (advanceSampleBySample (clock, 65500), 0);
}

TEST (StepClock, ResynchronisingIsTheClosedFormAdvanceOfTheHostPosition)
{
    struct Case
    {
        ClockSetting setting;
        double ppq;
        double bpm;
    };

    const Case cases[] {
        { { 48000.0f, 120.0f, 1, 16, 0.5f, 16 }, 2.5, 120.0 },
        { { 44100.0f, 133.7f, 3, 7, 0.8f, 5 }, -0.37, 133.7 }, // pre-roll
        { { 44100.0f, 133.7f, 3, 7, 0.2f, 5 }, -41.1, 133.7 }, // a long pre-roll
        { { 96000.0f, 87.25f, 5, 32, 0.61f, 13 }, 1234.567, 87.25 },
        { { 192000.0f, 20.0f, 16, 1, 0.5f, 2 }, 100.25, 20.0 }, // long pairs
    };

    for (const auto& testCase : cases)
    {
        auto synchronised = makeClock (testCase.setting);
        synchronised.advance (777); // somewhere else first, in the second half of a pair
        // The returned count is the host position in samples from the cycle's start. For the first
        // case 2.5 quarter notes of 24000 samples give 60000, the start of step 10.
        const auto count = synchronised.resynchronise (testCase.ppq, testCase.bpm);
        ASSERT_GE (count, 0);
        // A position before the start has to be wrapped into the cycle, if need be over several
        // cycles: at -41.1 quarter notes the third case lies more than two cycles of about 17.1
        // back.
        ASSERT_LT ((double) count, synchronised.getCycleLength());

        auto reference = makeClock (testCase.setting);
        // The reference knows nothing of the host position; it only counts from the cycle's start,
        // so a match proves both the count and the position set from it.
        reference.restart();
        advanceSampleBySample (reference, count);
        EXPECT_TRUE (samePosition (synchronised, reference)) << "ppq " << testCase.ppq;
    }
}

TEST (StepClock, PreRollLandsWhereTheWrappedPositionDoes)
{
    struct Case
    {
        ClockSetting setting;
        double ratio;
    };

    const Case cases[] {
        { { 48000.0f, 120.0f, 1, 16, 0.5f, 16 }, 1.0 / 16.0 },
        { { 44100.0f, 90.0f, 1, 8, 0.7f, 5 }, 1.0 / 8.0 },
        { { 192000.0f, 150.0f, 1, 4, 0.3f, 3 }, 1.0 / 4.0 },
    };

    for (const auto& testCase : cases)
    {
        auto preRoll = makeClock (testCase.setting);
        auto wrapped = makeClock (testCase.setting);
        const auto bpm = (double) testCase.setting.tempo;
        const auto length = testCase.setting.length;

        const auto preRollCount = preRoll.resynchronise (-1.0, bpm);
        // Adds one whole cycle, written in quarter notes: two passes of length steps, each ratio *
        // 4 quarters long. For the first case that is 8, so -1 and 7 must agree.
        const auto wrappedCount = wrapped.resynchronise (2.0 * length * testCase.ratio * 4.0 - 1.0, bpm);

        EXPECT_EQ (preRollCount, wrappedCount);
        EXPECT_TRUE (samePosition (preRoll, wrapped));
    }

    // At 48 kHz, 120 BPM and sixteenths a quarter note before the start is step 12 of 16.
    auto clock = makeClock (cases[0].setting);
    // 7 quarter notes of 24000 samples. That is 28 steps of 6000, and 28 modulo 16 is 12.
    EXPECT_EQ (clock.resynchronise (-1.0, 120.0), 168000);
    EXPECT_EQ (clock.getStepIndex(), 12);
}

TEST (StepClock, ResynchronisingStartsOnTheFirstStepOfAPair)
{
    // Stopped inside a second step; the host then plays from position 0.
    auto clock = makeClock ({ 48000.0f, 120.0f, 1, 16, 0.5f, 16 });
    clock.advance (6000 + 10);
    ASSERT_EQ (clock.getSecondHalf(), 1);

    EXPECT_EQ (clock.resynchronise (0.0, 120.0), 0);
    // The half has to be reset together with the phase; left at 1, position 0 would play step 1
    // instead of step 0.
    EXPECT_EQ (clock.getSecondHalf(), 0);
    EXPECT_EQ (stepsOf (clock, 1).front(), 0);
}

TEST (StepClock, HostPositionsFarOutsideTheCycleStayBounded)
{
    auto clock = makeClock ({ 48000.0f, 120.0f, 1, 16, 0.5f, 16 });

    // The last value is the lowest finite double; multiplied by the 24000 samples of a quarter
    // note it would overflow to infinity. Whatever the position, the count has to stay inside the
    // cycle of 192000.
    for (const auto ppq : { -1.0e300, -1.0e12, 1.0e12, 1.0e300, -1.7976931348623157e308 })
    {
        const auto count = clock.resynchronise (ppq, 120.0);
        EXPECT_GE (count, 0) << ppq;
        EXPECT_LT (count, 192000) << ppq;
        EXPECT_TRUE (std::isfinite (clock.getPhase()));
    }
}

//==============================================================================
TEST (StepClock, KeepsCountingWhenAPairIsLongerThanAFloatCountsExactly)
{
    // 16/1 at 20 BPM and 192 kHz: a pair of 73 728 000 samples, beyond 2^24.
    auto clock = makeClock ({ 192000.0f, 20.0f, 16, 1, 0.5f, 32 });
    ASSERT_EQ (clock.getPairLength(), 73728000.0);
    ASSERT_TRUE (clock.countsInDoublePrecision());

    std::vector<std::int32_t> steps (65536);
    std::vector<float> fractions (65536);
    // 256 blocks reach 2^24 samples, where adding 1 to a float no longer changes it; two more go
    // past that point. A phase counted as float would stand still there.
    const auto chunks = (16777216 / 65536) + 2;
    float lastFraction = -1.0f;

    for (int chunk = 0; chunk < chunks; ++chunk)
    {
        clock.run (steps.data(), fractions.data(), 65536);
        // Looks at the last sample of each block: a stalled phase would repeat the fraction. The
        // start value of -1 lets the first block pass.
        ASSERT_GT (fractions.back(), lastFraction);
        lastFraction = fractions.back();
    }

    EXPECT_EQ (clock.getPhase(), 65536.0 * chunks);
    EXPECT_EQ (clock.getStepIndex(), 0);

    // The first step ends exactly after 36 864 000 samples.
    clock.restart();
    // Stops five samples before the border, so ten samples show both sides of it without running
    // the whole step.
    clock.advance (36864000 - 5);
    const auto runs = runsOf (stepsOf (clock, 10));
    const std::vector<std::pair<int, int>> expected { { 0, 5 }, { 1, 5 } };
    EXPECT_EQ (runs, expected);
}

TEST (StepClock, ExtremeGeometriesStayFinite)
{
    const ClockSetting settings[] {
        { 1.0f, 1.0e6f, 1, 32, 0.2f, 1 },     // pairs far shorter than a sample
        { 1.0e7f, 1.0e-3f, 16, 1, 0.8f, 32 }, // pairs of years
        { 48000.0f, 3.0e38f, 1, 32, 0.5f, 7 },
        { 3.0e38f, 1.0e-3f, 16, 1, 0.5f, 32 },
    };

    for (const auto& setting : settings)
    {
        auto clock = makeClock (setting);
        // Lengths computed from such settings can be far below one sample or too large for a
        // float, so the clock has to hold the pair between its two limits.
        EXPECT_GE (clock.getPairLength(), (double) StepClock::kShortestPair);
        EXPECT_LE (clock.getPairLength(), StepClock::kLongestPair);

        clock.resynchronise (3.75, (double) setting.tempo);
        std::vector<std::int32_t> steps (4096);
        std::vector<float> fractions (4096);
        clock.run (steps.data(), fractions.data(), 4096);

        for (int i = 0; i < 4096; ++i)
        {
            ASSERT_GE (steps[(std::size_t) i], 0);
            // Steps must stay valid as indices into a pattern of this length. The fractions are
            // only required to be finite here, not to stay below 1.
            ASSERT_LT (steps[(std::size_t) i], setting.length);
            ASSERT_TRUE (std::isfinite (fractions[(std::size_t) i]));
        }

        const auto before = clock.getPhase();
        clock.advanceOneSample();
        // Even at the limits one sample must move the phase. With a pair too long, adding 1 could
        // be lost to rounding and the clock would never leave its step.
        EXPECT_NE (clock.getPhase(), before);
    }
}
