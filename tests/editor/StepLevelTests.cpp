#include "EditorTestSupport.h"
#include "editor/PatternOperations.h"
#include "widgets/Korvalith_Colours.h"

#include <iterator>

namespace
{
using namespace tervix_test;

float rowTop (int row) { return 12.0f + 37.0f * (float) row; }
float stepCentreX (int step) { return 80.0f + 22.0f * (float) step + 10.0f; }

/** Every level press and drag is one bank edit, however many steps it sets. */
struct EditCounter
{
    explicit EditCounter (korvalith::Korvalith_Canvas& c) :
        canvas (c), previous (c.onBankEditEnded)
    {
        canvas.onBankEditEnded = [this]
        {
            ++edits;

            if (previous != nullptr)
                previous();
        };
    }

    ~EditCounter() { canvas.onBankEditEnded = previous; }

    korvalith::Korvalith_Canvas& canvas;
    std::function<void()> previous;
    int edits = 0;
};

class StepLevelTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        TERVIX_SKIP_WITHOUT_DISPLAY();
        home = std::make_unique<TemporaryHome>();
        home->storeScaleText (GetParam());
        window = std::make_unique<WindowedEditor>();
        ASSERT_EQ (window->scale(), juce::String (GetParam()).getFloatValue());
    }

    void TearDown() override
    {
        window.reset();
        home.reset();
    }

    juce::Point<float> at (float x, float y) const { return window->canvasPoint (x, y); }

    std::unique_ptr<TemporaryHome> home;
    std::unique_ptr<WindowedEditor> window;
};

TEST_P (StepLevelTest, AShiftDragSetsTheLevelsItsHeightGivesAlongTheRow)
{
    auto& canvas = window->ui().getCanvas();
    EditCounter counter (canvas);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const auto top = rowTop (2);
    auto expected = window->bankSnapshot();
    const auto expect = [&] (int step, int levelSteps)
    { expected[(size_t) korvalith::gateIndex (2, step)] = (float) levelSteps / 20.0f; };

    // The middle of a box is 50 %; a quarter unit off still rounds to the same level step.
    window->mouse->press (at (stepCentreX (3), top + 9.25f), shift);
    expect (3, 10);
    EXPECT_EQ (window->bankSnapshot(), expected);
    EXPECT_EQ (canvas.getLevelReadoutText(), "50 %");

    struct Move
    {
        int step;
        float y;   // below the row's top
        int level; // in 5 % steps
        const char* shown;
    };

    for (const auto m : { Move { 4, -3.0f, 20, "100 %" }, // above the box: 100 %
                          Move { 5, 12.0f, 7, "35 %" },   // a level step per unit
                          Move { 5, 11.0f, 8, "40 %" },   // the same step again, one unit higher
                          Move { 6, 40.0f, 0, "0 %" },    // far below, over the next row: still this row, 0 %
                          Move { 7, 18.0f, 1, "5 %" },    // the bottom edge of the box
                          Move { 8, 0.0f, 19, "95 %" },   // its top edge
                          Move { 9, 3.75f, 15, "75 %" } })
    {
        window->mouse->drag (at (stepCentreX (m.step), top + m.y));
        expect (m.step, m.level);
        EXPECT_EQ (window->bankSnapshot(), expected) << "step " << m.step << ", " << m.shown;
        EXPECT_EQ (canvas.getLevelReadoutText(), m.shown);
    }

    // Past the last step nothing is set, and the readout keeps the last level.
    window->mouse->drag (at (790.0f, top + 2.0f));
    EXPECT_EQ (window->bankSnapshot(), expected);
    EXPECT_EQ (canvas.getLevelReadoutText(), "75 %");

    window->mouse->release (at (790.0f, top + 2.0f));
    EXPECT_EQ (canvas.getLevelReadoutText(), "") << "shown only while a level is set";
    EXPECT_EQ (counter.edits, 1);

    // Plain clicks keep their rule: a step below 100 % turns on at 100 %, one at 100 % off; a
    // right click as well, and Shift plays no role in the length strip.
    window->mouse->click (at (stepCentreX (5), top + 5.0f));
    window->mouse->click (at (stepCentreX (4), top + 5.0f), juce::ModifierKeys::rightButtonModifier);
    window->mouse->click (at (stepCentreX (3), top + 5.0f));
    window->mouse->click (at (stepCentreX (6), top + 5.0f));
    window->mouse->click (at (stepCentreX (9), top - 7.0f), shift);
    expected[(size_t) korvalith::gateIndex (2, 5)] = 1.0f;
    expected[(size_t) korvalith::gateIndex (2, 4)] = 0.0f;
    expected[(size_t) korvalith::gateIndex (2, 3)] = 1.0f;
    expected[(size_t) korvalith::gateIndex (2, 6)] = 1.0f;
    expected[(size_t) korvalith::lengthIndex (2)] = 10.0f;
    EXPECT_EQ (window->bankSnapshot(), expected);
    EXPECT_EQ (counter.edits, 6);
}

INSTANTIATE_TEST_SUITE_P (Scales, StepLevelTest, ::testing::Values ("1.0", "2.0"));

//==============================================================================
/** The canvas's centre column of one step box, drawn at twice its size: how many of its 36
    pixels are the on colour, and whether all others are not.
*/
int litPixelsOfBox (const juce::Image& image, int row, int step, juce::Colour on)
{
    auto lit = 0;
    auto litRunsToTheBottom = true;
    const auto x = 2 * (80 + 22 * step + 10);

    for (int y = 2 * (12 + 37 * row); y < 2 * (12 + 37 * row + 18); ++y)
    {
        const auto isLit = image.getPixelAt (x, y) == on;

        if (isLit)
            ++lit;
        else if (lit > 0)
            litRunsToTheBottom = false;
    }

    return litRunsToTheBottom ? lit : -1;
}

TEST (StepLevelDrawing, ABoxIsFilledFromTheBottomToItsLevel)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    TemporaryHome home;
    WindowedEditor window;
    auto& canvas = window.ui().getCanvas();
    window.setParameter (korvalith::kParameter_PatternNumber, 2.0f);

    struct Case
    {
        float level;
        int litPixels; // of 36, at twice the size
    };

    const Case cases[] { { 0.0f, 0 }, { 0.05f, 2 }, { 0.25f, 9 }, { 0.4f, 14 }, { 0.5f, 18 }, { 0.75f, 27 }, { 0.95f, 34 }, { 1.0f, 36 } };

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        window.setGate (1, i, cases[i].level); // the current pattern, in the highlight colour
        window.setGate (4, i, cases[i].level); // another one, in grey
    }

    const auto image = canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 2.0f);

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        // The edge row of a fractional height is blended: allow one pixel either way.
        EXPECT_NEAR (litPixelsOfBox (image, 1, i, korvalith::Colours::yellow), cases[i].litPixels, 1) << "level " << cases[i].level;
        EXPECT_NEAR (litPixelsOfBox (image, 4, i, korvalith::Colours::grey), cases[i].litPixels, 1) << "level " << cases[i].level;
    }

    // The unlit part is the off step's colour, as a step at 0 shows it.
    const auto offPixel = image.getPixelAt (2 * (80 + 10), 2 * (12 + 37 + 2));
    EXPECT_EQ (image.getPixelAt (2 * (80 + 22 * 3 + 10), 2 * (12 + 37 + 2)), offPixel);
    EXPECT_NE (offPixel, korvalith::Colours::yellow);
}

//==============================================================================
/** Every draw below a tenth of the generator's range: Evolve flips every step. */
int alwaysFlip() { return 0; }

TEST (StepLevelOperations, InvertAndEvolveTurnALevelIntoOneMinusIt)
{
    namespace ops = korvalith::PatternOperations;
    const float levels[] = { 0.4f, 0.05f, 0.75f, 1.0f, 0.0f, 0.95f };
    std::array<std::atomic<float>, korvalith::kPatternBankSize> bank;
    korvalith::fillWithStartValues (bank);

    const auto setLevels = [&]
    {
        for (int s = 0; s < (int) std::size (levels); ++s)
            bank[(size_t) korvalith::gateIndex (3, s)] = levels[s];
    };

    for (const auto operation : { +[] (std::atomic<float>* b)
                                  { ops::invertPattern (b, 3); },
                                  +[] (std::atomic<float>* b)
                                  { ops::evolvePattern (b, 3, alwaysFlip); } })
    {
        setLevels();
        operation (bank.data());

        for (int s = 0; s < (int) std::size (levels); ++s)
            EXPECT_EQ (bank[(size_t) korvalith::gateIndex (3, s)].load(), 1.0f - levels[s]) << "step " << s;
    }
}
} // namespace
