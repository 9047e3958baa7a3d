/*
 * Clicks through the editor's menu with simulated mouse presses and checks the result in the
 * processor's pattern bank, its parameters or the menu's layout. The fixture opens a window and
 * shows the menu before a test body runs; a press then travels from menu coordinates through the
 * window to the item under it. Pattern numbers held in the parameter start at 1, while the bank
 * helpers count from 0, so parameter value 2 goes with pattern index 1. Several checks rely on a
 * fresh bank having its steps on and a length of 32.
 */
#include "EditorTestSupport.h"
#include "IrregularPattern.h"
#include "core/ExactlyEqual.h"

#include "editor/PatternOperations.h"
#include "widgets/Korvalith_Fonts.h"

#include <cstdlib>

namespace
{
using namespace tervix_test;
using korvalith::Korvalith_Menu;
using korvalith::kParameter_PatternNumber;
namespace ops = korvalith::PatternOperations;

class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TERVIX_SKIP_WITHOUT_DISPLAY();
        openMenu();
    }

    // The timer callback is run by hand, so the menu's visibility follows the click without
    // waiting for a real timer. A failed ASSERT returns from this helper only; during SetUp that
    // still keeps the test body from running.
    void openMenu()
    {
        auto& ui = window->ui();
        window->clickCentreOf (ui.getMenuButton());
        ui.timerCallback();
        ASSERT_TRUE (ui.getMenu().isVisible());
        ASSERT_GT (menu().getItemWidth (0), 22.0f) << "the items are laid out before the first paint";
    }

    Korvalith_Menu& menu() { return window->ui().getMenu(); }

    /** Presses the menu at an x of its own, in the middle of its height. */
    void pressMenuAt (float x)
    {
        const auto origin = menu().getPosition().toFloat();
        window->mouse->click (window->toWindow (origin + juce::Point<float> (x, 19.0f)));
    }

    void pressItem (int item) { pressMenuAt (menu().getItemX (item) + menu().getItemWidth (item) / 2.0f); }

    // The gates text needs at least kNumSteps characters, as the index is not checked.
    void fillPattern (int pattern, const std::string& gates, float length)
    {
        for (int s = 0; s < korvalith::kNumSteps; ++s)
            window->setGate (pattern, s, gates[(size_t) s] == '1' ? 1.0f : 0.0f);

        window->setLength (pattern, length);
    }

    // A level that is neither exactly 0 nor 1 becomes '?', so a partial level cannot pass for an
    // on or off step.
    std::string gates (int pattern)
    {
        std::string text;
        for (int s = 0; s < korvalith::kNumSteps; ++s)
            text += korvalith::exactlyEqual (window->gate (pattern, s), 1.0f) ? '1' : (korvalith::exactlyEqual (window->gate (pattern, s), 0.0f) ? '0' : '?');
        return text;
    }

    // Declared before the window, so it is constructed first and destroyed after it.
    TemporaryHome home;
    std::unique_ptr<WindowedEditor> window = std::make_unique<WindowedEditor>();
};

TEST_F (MenuTest, ItemsAreLaidOutSideBySideAndCentred)
{
    const char* texts[] = { "Copy", "Paste", "Reset", "Trim", "Invert", "Reverse", "Evolve", "Randomize", "Left", "Right", "Loop" };
    float total = 0.0f;

    for (int j = 0; j < Korvalith_Menu::numItems; ++j)
    {
        EXPECT_EQ (menu().getItemText (j), texts[j]);
        // The text width is rounded up before the 22 units are added: a text 30.4 wide gives an
        // item of 53.
        EXPECT_EQ (menu().getItemWidth (j), std::ceil (korvalith::Fonts::menu.getStringWidthFloat (texts[j])) + 22.0f);

        if (j > 0)
        {
            EXPECT_EQ (menu().getItemX (j), menu().getItemX (j - 1) + menu().getItemWidth (j - 1));
        }

        total += menu().getItemWidth (j);
    }

    // The space left over is split evenly: items 600 wide in total would start at 52.
    EXPECT_FLOAT_EQ (menu().getItemX (0), (704.0f - total) / 2.0f);
}

TEST_F (MenuTest, EachItemRunsItsOperationOnTheCurrentPattern)
{
    using Operation = void (*) (std::atomic<float>*, int);
    // Copy and Paste are missing because they work through the clipboard and have tests of their
    // own. The lambdas bind std::rand so that the random operations fit the common signature.
    const std::pair<int, Operation> table[] = {
        { Korvalith_Menu::resetItem, ops::resetPattern },
        { Korvalith_Menu::trimItem, ops::trimPattern },
        { Korvalith_Menu::invertItem, ops::invertPattern },
        { Korvalith_Menu::reverseItem, ops::reversePattern },
        { Korvalith_Menu::evolveItem, [] (std::atomic<float>* b, int p)
          { ops::evolvePattern (b, p, std::rand); } },
        { Korvalith_Menu::randomizeItem, [] (std::atomic<float>* b, int p)
          { ops::randomizePattern (b, p, std::rand); } },
        { Korvalith_Menu::leftItem, ops::rotatePatternLeft },
        { Korvalith_Menu::rightItem, ops::rotatePatternRight },
        { Korvalith_Menu::loopItem, ops::loopPattern },
    };

    window->setParameter (kParameter_PatternNumber, 4.0f);

    for (const auto& [item, operation] : table)
    {
        // Refilled on each pass, so no item starts from the result of the one before.
        fillPattern (3, kIrregular, 12.0f);
        korvalith::PatternBank expected;
        korvalith::fillWithStartValues (expected);

        // Atomics cannot be copied as a whole, so the bank is taken over value by value.
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = window->processor->patternBank[i].load();

        // Both runs start from the same seed, so Evolve and Randomize draw the same numbers. An
        // extra std::rand call before the menu's operation would shift the sequence and fail the
        // comparison.
        std::srand (77);
        operation (expected.data(), 3);

        std::srand (77);
        pressItem (item);

        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ (window->processor->patternBank[i].load(), expected[i].load()) << menu().getItemText (item) << ", element " << i;
    }

    EXPECT_EQ (gates (2), std::string (32, '1')) << "other patterns untouched";
}

TEST_F (MenuTest, CopyThenPasteIntoAPatternChosenOnTheCanvas)
{
    fillPattern (0, kIrregular, 5.0f);
    // Cleared, so that steps found on afterwards can only come from the paste.
    fillPattern (1, "00000000000000000000000000000000", 32.0f);

    pressItem (Korvalith_Menu::pasteItem); // nothing copied yet
    EXPECT_EQ (gates (0), kIrregular);

    pressItem (Korvalith_Menu::copyItem);
    window->mouse->click (window->canvasPoint (46.0f, 12.0f + 37.0f + 9.0f)); // choose pattern 2
    ASSERT_EQ (window->parameterValue (kParameter_PatternNumber), 2.0f);

    // 5 units right of the end of "Paste" still is "Paste", not "Reset".
    pressMenuAt (menu().getItemX (Korvalith_Menu::pasteItem) + menu().getItemWidth (Korvalith_Menu::pasteItem) + 5.0f);

    EXPECT_EQ (gates (1), kIrregular);
    EXPECT_EQ (window->length (1), 5.0f);
}

// Items touch, so widening both by 8 makes neighbours overlap for 16 units around their border.
// "Paste" ends where "Reset" begins and therefore keeps the press up to and including resetX + 8.
TEST_F (MenuTest, HitIntervalsAreWidenedByEightAndTheLowerItemWins)
{
    fillPattern (0, kIrregular, 5.0f);
    const auto copyX = menu().getItemX (Korvalith_Menu::copyItem);
    const auto loopEnd = menu().getItemX (Korvalith_Menu::loopItem) + menu().getItemWidth (Korvalith_Menu::loopItem);
    const auto resetX = menu().getItemX (Korvalith_Menu::resetItem);

    pressMenuAt (copyX - 9.0f); // outside every interval: nothing is copied
    window->setParameter (kParameter_PatternNumber, 2.0f);
    // With an empty clipboard the paste leaves pattern 2 as it started, which shows that the press
    // before copied nothing.
    pressItem (Korvalith_Menu::pasteItem);
    EXPECT_EQ (gates (1), std::string (32, '1'));

    window->setParameter (kParameter_PatternNumber, 1.0f);
    pressMenuAt (copyX - 8.0f); // the 8 units left of "Copy" count
    window->setParameter (kParameter_PatternNumber, 2.0f);
    pressMenuAt (resetX + 7.0f); // the first units of "Reset" belong to "Paste"
    EXPECT_EQ (gates (1), kIrregular);

    window->setParameter (kParameter_PatternNumber, 1.0f);
    pressMenuAt (loopEnd + 9.0f);
    EXPECT_EQ (window->length (0), 5.0f) << "right of every interval: nothing";
    // Length tells whether "Loop" ran: it goes from 5 to 30, the largest multiple of 5 within 32
    // steps.
    pressMenuAt (loopEnd + 8.0f);
    EXPECT_EQ (window->length (0), 30.0f) << "the 8 units right of \"Loop\" count";

    EXPECT_EQ (menu().itemAt (resetX + 8.0f), Korvalith_Menu::pasteItem);
    EXPECT_EQ (menu().itemAt (resetX + 8.5f), Korvalith_Menu::resetItem);
}

TEST_F (MenuTest, ReopeningTheEditorEmptiesTheClipboard)
{
    fillPattern (0, kIrregular, 5.0f);
    pressItem (Korvalith_Menu::copyItem);

    window->close();
    window->open();
    // The new editor starts with its menu hidden, so it has to be shown again before an item can
    // be pressed.
    openMenu();

    window->setParameter (kParameter_PatternNumber, 2.0f);
    pressItem (Korvalith_Menu::pasteItem);
    EXPECT_EQ (gates (1), std::string (32, '1'));
    EXPECT_EQ (window->length (1), 32.0f);
}

TEST_F (MenuTest, TheMenuCoversTheControlRowOnlyWhileShown)
{
    // Found by its index among the editor's children, so adding or reordering children there can
    // make this a different control.
    auto& intensity = *window->ui().getChildComponent (21);
    const juce::Point<float> point (intensity.getBounds().toFloat().getCentre().x - 30.0f, 392.0f);
    ASSERT_TRUE (menu().getBounds().toFloat().contains (point));

    // Starts at 100, so a press left of the slider's centre must lower it if it gets through.
    window->setParameter (korvalith::kParameter_GateIntensity, 100.0f);
    const auto before = window->bankSnapshot();

    window->mouse->click (window->toWindow (point)); // menu shown: the menu gets the press
    EXPECT_EQ (window->parameterValue (korvalith::kParameter_GateIntensity), 100.0f);

    window->clickCentreOf (window->ui().getMenuButton());
    window->ui().timerCallback();
    ASSERT_FALSE (menu().isVisible());

    window->mouse->click (window->toWindow (point)); // hidden: the slider under it gets it
    EXPECT_LT (window->parameterValue (korvalith::kParameter_GateIntensity), 100.0f);
    EXPECT_EQ (window->bankSnapshot(), before);
}
} // namespace
