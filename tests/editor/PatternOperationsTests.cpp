/*
 * Checks the editor's pattern operations directly on a bank of atomic floats, without a window. A
 * test fills a Bank with gates and a length, calls an operation with the raw pointer and a pattern
 * index, then reads the gates back as text to compare. A table covers the operations that need
 * nothing more; Loop, the clipboard and the random operations have their own tests. The guard
 * tests feed in lengths and indexes outside the range. Scripted draws make the random operations
 * repeatable, with their position kept in globals that script() resets.
 */
#include "IrregularPattern.h"
#include "core/ExactlyEqual.h"
#include "editor/PatternOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace korvalith;
using tervix_test::kIrregular;
namespace ops = korvalith::PatternOperations;

/** A bank with its start values and helpers that read and write one pattern as text: one
    character per step, '1' for on and '0' for off.
*/
struct Bank
{
    // The tests rely on these start values: every gate at 1 and every length at 32.
    Bank() { fillWithStartValues (bank); }

    std::atomic<float>* data() { return bank.data(); }

    // Steps past the end of the text are switched off, so "1010" turns on steps 0 and 2 and turns
    // off the other 30.
    void setGates (int pattern, const std::string& gates)
    {
        for (int s = 0; s < kNumSteps; ++s)
            bank[(size_t) gateIndex (pattern, s)] = (s < (int) gates.size() && gates[(size_t) s] == '1') ? 1.0f : 0.0f;
    }

    std::string gates (int pattern) const
    {
        std::string text;

        for (int s = 0; s < kNumSteps; ++s)
        {
            const auto g = bank[(size_t) gateIndex (pattern, s)].load();
            // The comparison is exact, so a gate that holds a level between 0 and 1 becomes '?'
            // and cannot match an expected text of ones and zeros.
            text += korvalith::exactlyEqual (g, 1.0f) ? '1' : (korvalith::exactlyEqual (g, 0.0f) ? '0' : '?');
        }

        return text;
    }

    // Stores the length as given, so a test can hand an operation 5.9, a negative number or NaN.
    void setLength (int pattern, float length) { bank[(size_t) lengthIndex (pattern)] = length; }
    float length (int pattern) const { return bank[(size_t) lengthIndex (pattern)].load(); }

    PatternBank bank;
};

// One row of the table. Both texts span all 32 steps because the steps past the length matter too:
// Reset turns them on, Trim turns them off and Reverse leaves them alone.
struct OperationCase
{
    const char* name;
    void (*operation) (std::atomic<float>*, int);
    float length;
    std::string before;
    std::string after;
};

// GoogleTest finds this overload by the argument's type and uses it to print the row; without it a
// failure would show the struct as raw bytes.
void PrintTo (const OperationCase& c, std::ostream* os) { *os << c.name << " L=" << c.length; }

class PatternOperationTable : public ::testing::TestWithParam<OperationCase>
{
};

// In the Reverse row with length 3, 110 becomes 011 and the two lit steps at the far end stay. In
// the rows with length 4, Left turns 1000 into 0001 and Right turns it into 0100: the step pushed
// out at one end of the loop returns at the other. A length of 5.9 counts as 5.
TEST_P (PatternOperationTable, TransformsOnlyTheCurrentPatternAsTabled)
{
    const auto& c = GetParam();
    Bank bank;

    // Every pattern first gets the same known text, so a write outside the tested pattern shows up
    // in the last loop.
    for (int p = 0; p < kNumPatterns; ++p)
        bank.setGates (p, kIrregular);

    // Pattern 3 has neighbours on both sides, so an offset that is wrong in either direction lands
    // in a pattern that is checked.
    const int pattern = 3;
    bank.setGates (pattern, c.before);
    bank.setLength (pattern, c.length);

    c.operation (bank.data(), pattern);

    EXPECT_EQ (bank.gates (pattern), c.after);
    EXPECT_EQ (bank.length (pattern), c.length) << "these operations keep the length";

    for (int p = 0; p < kNumPatterns; ++p)
    {
        if (p == pattern)
            continue;

        EXPECT_EQ (bank.gates (p), kIrregular) << "pattern " << p;
        EXPECT_EQ (bank.length (p), 32.0f) << "pattern " << p;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Operations, PatternOperationTable, ::testing::Values (
    OperationCase { "Reset", ops::resetPattern, 7.0f,
                    "00000000000000000000000000000000", "11111111111111111111111111111111" },
    OperationCase { "Trim", ops::trimPattern, 16.0f,
                    "11111111111111111111111111111111", "11111111111111110000000000000000" },
    OperationCase { "Trim keeps steps below a fractional length", ops::trimPattern, 5.9f,
                    "11111111111111111111111111111111", "11111000000000000000000000000000" },
    OperationCase { "Trim at full length", ops::trimPattern, 32.0f, kIrregular, kIrregular },
    OperationCase { "Invert", ops::invertPattern, 8.0f,
                    "11110000111100001111000011110000", "00001111111100001111000011110000" },
    OperationCase { "Reverse", ops::reversePattern, 3.0f,
                    "11000000000000000000000000000011", "01100000000000000000000000000011" },
    OperationCase { "Reverse at full length", ops::reversePattern, 32.0f,
                    kIrregular, std::string (kIrregular.rbegin(), kIrregular.rend()) },
    OperationCase { "Left", ops::rotatePatternLeft, 4.0f,
                    "10001111111111111111111111111111", "00011111111111111111111111111111" },
    OperationCase { "Right", ops::rotatePatternRight, 4.0f,
                    "10001111111111111111111111111111", "01001111111111111111111111111111" },
    OperationCase { "Left at length 1", ops::rotatePatternLeft, 1.0f, kIrregular, kIrregular },
    OperationCase { "Right at length 1", ops::rotatePatternRight, 1.0f, kIrregular, kIrregular },
    OperationCase { "Left at full length", ops::rotatePatternLeft, 32.0f,
                    kIrregular, kIrregular.substr (1) + kIrregular.substr (0, 1) },
    OperationCase { "Right at full length", ops::rotatePatternRight, 32.0f,
                    kIrregular, kIrregular.substr (31) + kIrregular.substr (0, 31) }));
// clang-format on

TEST (PatternLoop, RepeatsTheFirstStepsAndExtendsTheLength)
{
    // The looped length is the largest multiple of the length that fits in 32 steps: 5 gives 6 * 5
    // = 30, 12 gives 24, and 20 stays 20 because 40 does not fit.
    struct Case
    {
        int length;
        float loopedLength;
    };

    for (const auto c : { Case { 5, 30.0f }, Case { 7, 28.0f }, Case { 12, 24.0f }, Case { 16, 32.0f }, Case { 20, 20.0f }, Case { 32, 32.0f }, Case { 1, 32.0f }, Case { 31, 31.0f } })
    {
        Bank bank;
        bank.setGates (6, kIrregular);
        bank.setLength (6, (float) c.length);

        ops::loopPattern (bank.data(), 6);

        // The gates repeat over all 32 steps, even beyond the new length: at length 5 it becomes
        // 30, yet steps 30 and 31 hold copies of steps 0 and 1.
        std::string expected;
        for (int s = 0; s < kNumSteps; ++s)
            expected += kIrregular[(size_t) (s % c.length)];

        EXPECT_EQ (bank.gates (6), expected) << "L = " << c.length;
        EXPECT_EQ (bank.length (6), c.loopedLength) << "L = " << c.length;
        EXPECT_EQ (bank.gates (5), "11111111111111111111111111111111");
    }
}

TEST (PatternClipboard, CopyThenPasteMakesTheTargetEqualAndPasteBeforeCopyDoesNothing)
{
    Bank bank;
    ops::Clipboard clipboard;

    bank.setGates (2, kIrregular);
    bank.setLength (2, 13.5f);

    // The clipboard is still empty here. Pattern 2 has its own gates and length, so that an
    // unwanted paste would be visible.
    ops::pastePattern (bank.data(), 2, clipboard);
    EXPECT_EQ (bank.gates (2), kIrregular) << "paste before any copy changes nothing";
    EXPECT_EQ (bank.length (2), 13.5f);

    ops::copyPattern (bank.data(), 0, clipboard);
    EXPECT_FALSE (clipboard.empty);

    // Pattern 0 changes between the two copies, so patterns 1 and 7 can match it only if the
    // second copy replaced both gates and length.
    bank.setGates (0, "1010");
    bank.setLength (0, 4.0f);
    ops::copyPattern (bank.data(), 0, clipboard); // a later copy replaces the first

    ops::pastePattern (bank.data(), 1, clipboard);
    ops::pastePattern (bank.data(), 7, clipboard); // the clipboard stays filled

    for (int p : { 1, 7 })
    {
        EXPECT_EQ (bank.gates (p), bank.gates (0));
        EXPECT_EQ (bank.length (p), 4.0f);
    }

    ops::copyPattern (bank.data(), 2, clipboard);
    ops::pastePattern (bank.data(), 4, clipboard);
    EXPECT_EQ (bank.gates (4), kIrregular);
    EXPECT_EQ (bank.length (4), 13.5f) << "the length is copied as stored, not truncated";
}

// Zero, 0.5 and the negative lengths count as 1; 33, 100.5, the huge value, positive infinity and
// NaN count as 32. The operations work with that usable length and leave the stored one as it is,
// except Loop, which writes a new one.
TEST (PatternOperationsGuard, LengthsOutsideTheRangeActAsTheNearestLengthAndNeverGetStored)
{
    using Operation = void (*) (std::atomic<float>*, int);
    // Evolve and Randomize are not in this list because they take a generator as a third argument
    // and do not fit the pointer type.
    const Operation all[] = { ops::resetPattern, ops::trimPattern, ops::invertPattern, ops::reversePattern, ops::rotatePatternLeft, ops::rotatePatternRight, ops::loopPattern };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (const float stored : { 0.0f, 0.5f, -3.0f, -1e30f, nan, -inf, inf, 1e30f, 33.0f, 100.5f })
    {
        const auto usable = ops::usablePatternLength (stored);
        // NaN fails the comparison with 32, so it needs its own test to be expected as 32 and not
        // as 1.
        EXPECT_EQ (usable, (stored >= 32.0f || std::isnan (stored)) ? 32 : 1) << stored;

        for (auto operation : all)
        {
            Bank bank;
            bank.setGates (0, kIrregular);
            bank.setLength (0, stored);
            operation (bank.data(), 0);

            const auto length = bank.length (0);

            // A stored NaN has to be checked with isnan, because NaN does not compare equal to
            // itself.
            if (operation == ops::loopPattern)
                EXPECT_TRUE (length >= 1.0f && length <= 32.0f) << stored;
            else if (std::isnan (stored))
                EXPECT_TRUE (std::isnan (length));
            else
                EXPECT_EQ (length, stored) << "only Loop and Paste write the length";

            for (int p = 1; p < kNumPatterns; ++p)
                EXPECT_EQ (bank.gates (p), "11111111111111111111111111111111");
        }

        // Spot checks of the nearest-length rule.
        Bank trimmed;
        // The gates start all on, so the number of steps still on after Trim shows the length it
        // used.
        trimmed.setLength (0, stored);
        ops::trimPattern (trimmed.data(), 0);
        EXPECT_EQ (trimmed.gates (0), usable == 1 ? "10000000000000000000000000000000" : "11111111111111111111111111111111");

        Bank looped;
        looped.setGates (0, kIrregular);
        looped.setLength (0, stored);
        ops::loopPattern (looped.data(), 0);
        // Both usable lengths end at 32: 32 repeats of one step, or one pass of 32.
        EXPECT_EQ (looped.length (0), 32.0f);
        EXPECT_EQ (looped.gates (0), usable == 1 ? std::string (32, kIrregular[0]) : kIrregular);

        // A copied bad length is pasted as the length that plays.
        Bank copied;
        ops::Clipboard clipboard;
        copied.setLength (0, stored);
        ops::copyPattern (copied.data(), 0, clipboard);
        ops::pastePattern (copied.data(), 1, clipboard);
        EXPECT_EQ (copied.length (1), (float) usable) << stored;
    }
}

TEST (PatternOperationsGuard, NullBankAndPatternOutsideTheBankDoNothing)
{
    Bank bank;
    ops::Clipboard clipboard;
    // Marked as filled, so that the paste below is stopped by the pattern index and not by the
    // empty flag.
    clipboard.empty = false;

    // -1 and 8 lie just outside the valid indexes 0 to 7, and 1000 lies far outside.
    for (int pattern : { -1, 8, 1000 })
    {
        ops::resetPattern (bank.data(), pattern);
        ops::trimPattern (bank.data(), pattern);
        ops::invertPattern (bank.data(), pattern);
        ops::reversePattern (bank.data(), pattern);
        ops::evolvePattern (bank.data(), pattern, std::rand);
        ops::randomizePattern (bank.data(), pattern, std::rand);
        ops::rotatePatternLeft (bank.data(), pattern);
        ops::rotatePatternRight (bank.data(), pattern);
        ops::loopPattern (bank.data(), pattern);
        ops::pastePattern (bank.data(), pattern, clipboard);
    }

    ops::invertPattern (nullptr, 0);
    ops::loopPattern (nullptr, 0);
    ops::copyPattern (nullptr, 0, clipboard);

    for (int p = 0; p < kNumPatterns; ++p)
    {
        EXPECT_EQ (bank.gates (p), "11111111111111111111111111111111");
        EXPECT_EQ (bank.length (p), 32.0f);
    }
}

//==============================================================================
/** A generator that replays a fixed list of draws. */
std::vector<int> scriptedDraws;
// Both the position in the script and the number of draws made, which lets a test check how many
// an operation took.
size_t nextDraw = 0;

int scriptedRandom()
{
    // The index wraps, so a draw too many replays the list instead of reading past its end, and
    // the count gives it away.
    const auto draw = scriptedDraws[nextDraw % scriptedDraws.size()];
    ++nextDraw;
    return draw;
}

// Call this before each scripted run, since the globals keep their state between tests. Missing
// entries up to 32 are filled with 2147483647, a draw that makes Evolve leave a step alone and
// Randomize turn it on.
void script (std::vector<int> draws)
{
    scriptedDraws = std::move (draws);
    scriptedDraws.resize (kNumSteps, 2147483647);
    nextDraw = 0;
}

// The first eight steps start as 10101010. Draws 0, 214748360, 1000 and 214748350 flip steps 0, 1,
// 6 and 7, which gives 01101001. Floats of this size are 16 apart, and 214748360 lies halfway
// between two of them, so it goes to the even one, here the lower.
TEST (PatternRandomOperations, EvolveFlipsAStepExactlyWhenTheDrawIsBelowATenthInFloat)
{
    Bank bank;
    bank.setGates (1, "10101010101010101010101010101010");
    bank.setLength (1, 8.0f);

    // 214748360 becomes the float 214748352 and flips; 214748361 becomes 214748368 and does not.
    script ({ 0, 214748360, 214748361, 214748367, 214748368, 2147483647, 1000, 214748350 });
    scriptedDraws[31] = 5; // the last step too: all 32 steps take part whatever the length

    ops::evolvePattern (bank.data(), 1, scriptedRandom);

    EXPECT_EQ (nextDraw, 32u) << "one draw per step";
    EXPECT_EQ (bank.gates (1), "01101001101010101010101010101011");
}

// Just below 2^30 floats are 64 apart: 1073741791 rounds down to 2^30 - 64 and stays off, while
// 1073741792 is halfway and goes up to 2^30. The draw 536870912 scales to a quarter and is off, so
// the first eight steps read 00011110.
TEST (PatternRandomOperations, RandomizeRoundsTheScaledDrawInFloatWithHalvesUp)
{
    Bank bank;
    bank.setLength (2, 8.0f);

    // 2^30 - 64 scales to just below one half; 2^30 - 32 rounds to the float 2^30 and gives
    // exactly one half, which rounds up.
    script ({ 0, 1073741760, 1073741791, 1073741792, 1073741823, 1073741824, 2147483647, 536870912 });
    scriptedDraws[31] = 2000000000;

    ops::randomizePattern (bank.data(), 2, scriptedRandom);

    EXPECT_EQ (nextDraw, 32u);
    EXPECT_EQ (bank.gates (2), "00011110111111111111111111111111");
}

// Runs both operations from one seed, then seeds again and replays the draws in the same order, 32
// for Evolve and then 32 for Randomize.
TEST (PatternRandomOperations, SeededPlatformGeneratorFollowsTheStatedRules)
{
    for (unsigned seed : { 1u, 42u, 20240607u })
    {
        Bank bank;
        bank.setGates (0, kIrregular);
        bank.setLength (0, 8.0f);

        std::srand (seed);
        ops::evolvePattern (bank.data(), 0, std::rand);
        ops::randomizePattern (bank.data(), 5, std::rand);
        const auto drawAfter = std::rand();

        // Replay the same draws and apply the rules with integer comparisons.
        std::srand (seed);
        std::string evolved, randomized;

        for (int s = 0; s < kNumSteps; ++s)
        {
            // The integer limits are the edges from the scripted tests: 214748360 is the highest
            // draw that flips, 1073741792 the lowest that turns a step on. They hold for a
            // generator that draws from 0 to 2147483647.
            const auto flip = std::rand() <= 214748360;
            const auto on = kIrregular[(size_t) s] == '1';
            // A flip inverts the gate, so the step ends on when exactly one of the two is true.
            evolved += (on != flip) ? '1' : '0';
        }

        for (int s = 0; s < kNumSteps; ++s)
            randomized += std::rand() >= 1073741792 ? '1' : '0';

        EXPECT_EQ (bank.gates (0), evolved) << "seed " << seed;
        EXPECT_EQ (bank.gates (5), randomized) << "seed " << seed;
        EXPECT_EQ (std::rand(), drawAfter) << "exactly 64 draws were made";
        EXPECT_EQ (bank.length (0), 8.0f);
    }
}
} // namespace
