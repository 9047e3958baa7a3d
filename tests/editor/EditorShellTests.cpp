/*
 * Checks the editor around the canvas: its scale and stored settings, the audio view, the layout,
 * the focus and the timer that copies processor state to the screen. A test sets up a
 * TemporaryHome first and opens a WindowedEditor on it, so that settings stored beforehand are
 * there when the editor reads them. Clicks go through the simulated mouse, and results are read
 * from the widgets, the settings or the screen's pixels. The timer runs while messages are pumped;
 * tests that need an exact number of ticks stop it and call timerCallback themselves.
 */
#include "EditorTestSupport.h"
#include "core/FakePlayHead.h"

#include "persistence/PatternDocument.h"
#include "widgets/Korvalith_Colours.h"

#include <functional>
#include <limits>

namespace
{
using namespace tervix_test;

// One row of the table below. Width and height are 840 and 426 times the scale with the fraction
// cut off: 426 * 1.1 is 468.6 and gives 468.
struct Size
{
    float scale;
    int width;
    int height;
};

/** Every scale reachable from 1.0 with the window size it gives. */
const Size kSizes[] = {
    { 0.8f, 672, 340 },
    { 0.9f, 756, 383 },
    { 1.0f, 840, 426 },
    { 1.1f, 924, 468 },
    { 1.2f, 1008, 511 },
    { 1.3f, 1092, 553 },
    { 1.4f, 1176, 596 },
    { 1.5f, 1260, 639 },
    { 1.6f, 1344, 681 },
    { 1.7f, 1428, 724 },
    { 1.8f, 1512, 766 },
    { 1.9f, 1596, 809 },
    { 2.0f, 1680, 852 },
};

// Checks the window's size and, with it, that the interface inside stays at 840 x 426 and is
// enlarged by its transform alone. The scale is compared with a tolerance because steps of 0.1 in
// float need not land on the table's decimals.
void expectSize (WindowedEditor& window, const Size& size)
{
    EXPECT_NEAR (window.scale(), size.scale, 1e-5f);
    EXPECT_EQ (window.editor->getWidth(), size.width) << "scale " << size.scale;
    EXPECT_EQ (window.editor->getHeight(), size.height) << "scale " << size.scale;

    // The interface keeps its own size and is drawn through the scale.
    const auto& ui = window.ui();
    EXPECT_EQ (ui.getBounds(), juce::Rectangle<int> (0, 0, 840, 426));
    EXPECT_EQ (ui.getTransform(), juce::AffineTransform::scale (window.scale()));
}

TEST (EditorScale, LargerButtonWalksUpTheTableAndStoresEveryClick)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    TemporaryHome home;
    WindowedEditor window;

    EXPECT_FALSE (window.editor->isResizable());
    expectSize (window, kSizes[2]);

    // Row 2 is scale 1.0, so ten clicks lead through rows 3 to 12, which ends at 2.0. The button
    // moves as the window grows, so its centre is looked up again for each click.
    for (int row = 3; row < 13; ++row)
    {
        window.clickCentreOf (window.ui().getLargerButton());
        expectSize (window, kSizes[row]);
        EXPECT_EQ ((float) home.readScaleText().getDoubleValue(), window.scale()) << "stored after each click";
    }

    // The float is widened for storage, so 1.1 is stored as the float nearest it.
    window.clickCentreOf (window.ui().getSmallerButton());
    window.clickCentreOf (window.ui().getSmallerButton());
    window.clickCentreOf (window.ui().getSmallerButton());
    window.clickCentreOf (window.ui().getSmallerButton());
    ASSERT_NEAR (window.scale(), 1.6f, 1e-5f);
    window.close();
    // Removed after the editor is closed and before a new processor is made, so that the next
    // editor finds no stored scale and opens at 1.0. One click then gives 1.1 without a walk down
    // from 2.0 before it.
    home.getSettingsFile().deleteFile();
    window.processor = std::make_unique<KorvalithTemplateAudioProcessor>();
    window.open();
    window.clickCentreOf (window.ui().getLargerButton());
    // The float nearest 1.1 is about 1.10000002, so the stored text is compared only up to the
    // digits it shares with 1.1.
    EXPECT_TRUE (home.readScaleText().startsWith ("1.1000000")) << home.readScaleText();
    for (int i = 0; i < 9; ++i)
        window.clickCentreOf (window.ui().getLargerButton());
    expectSize (window, kSizes[12]);

    // At the limit the scale stays.
    window.clickCentreOf (window.ui().getLargerButton());
    expectSize (window, kSizes[12]);
    // Compared exactly, unlike the scales on the way: at the limit the stored value is the limit
    // itself and not a sum close to it.
    EXPECT_EQ (home.readScaleText().getDoubleValue(), 2.0);
}

TEST (EditorScale, SmallerButtonStopsAtTheLowestScaleAndANewEditorOpensAtTheStoredScale)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    TemporaryHome home;
    WindowedEditor window;

    window.clickCentreOf (window.ui().getSmallerButton());
    expectSize (window, kSizes[1]);
    window.clickCentreOf (window.ui().getSmallerButton());
    expectSize (window, kSizes[0]);

    window.clickCentreOf (window.ui().getSmallerButton());
    expectSize (window, kSizes[0]);
    EXPECT_EQ ((float) home.readScaleText().getDoubleValue(), 0.8f);

    // Reopening the editor of the same instance, or a second instance, starts at the stored scale.
    window.close();
    window.open();
    expectSize (window, kSizes[0]);

    WindowedEditor second;
    expectSize (second, kSizes[0]);
}

TEST (EditorScale, StoredScalesAreClamped)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    struct Case
    {
        const char* stored; // nullptr: no settings file at all
        float expected;
    };

    // A missing file is the one case here that falls back to 1.0. Text that is no number ends at
    // the lowest scale, like a value that is too small, and 0.79999 and 2.05 lie just outside the
    // two limits.
    const Case cases[] = {
        { nullptr, 1.0f },
        { "0.5", 0.8f },
        { "0.79999", 0.8f },
        { "-3", 0.8f },
        { "abc", 0.8f },
        { "nan", 0.8f },
        { "1.3", 1.3f },
        { "2.0", 2.0f },
        { "2.05", 2.0f },
        { "1e9", 2.0f },
    };

    for (const auto& c : cases)
    {
        // A new home for each case, so that no settings file is left from the one before.
        TemporaryHome home;

        if (c.stored != nullptr)
            home.storeScaleText (c.stored);

        WindowedEditor window;
        EXPECT_EQ (window.scale(), c.expected) << (c.stored != nullptr ? c.stored : "(no file)");
        EXPECT_EQ (window.editor->getWidth(), (int) (840.0f * c.expected));
        EXPECT_EQ (window.editor->getHeight(), (int) (426.0f * c.expected));
    }
}

TEST (EditorScale, ADamagedSettingsFileOpensAtOneAndIsNeverOverwritten)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    TemporaryHome home;
    auto file = home.getSettingsFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("this is not a settings file <");

    WindowedEditor window;
    expectSize (window, kSizes[2]);

    // The new scale applies to the open window although it may not be stored: the file has to keep
    // its text, unreadable as it is.
    window.clickCentreOf (window.ui().getLargerButton());
    expectSize (window, kSizes[3]);
    EXPECT_EQ (file.loadFileAsString(), "this is not a settings file <");
}

//==============================================================================
TEST (EditorAudioView, ItsButtonHidesAndShowsItAndEveryEditorOpensAsTheUserLeftIt)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    TemporaryHome home;
    WindowedEditor window;
    // The processor owns this, so the reference holds while the editor is closed and opened again
    // below.
    auto& levels = window.processor->sliceLevels;

    // Shown for a first-time user: the audio thread measures the levels for it.
    EXPECT_TRUE (window.ui().getAudioView().isShown());
    EXPECT_TRUE (window.ui().getAudioView().isVisible());
    EXPECT_TRUE (levels.isShown());

    window.clickCentreOf (window.ui().getAudioViewButton());
    EXPECT_FALSE (window.ui().getAudioView().isShown());
    EXPECT_FALSE (window.ui().getAudioView().isVisible());
    EXPECT_FALSE (levels.isShown()) << "hidden, nothing is measured";
    EXPECT_EQ (home.readText (korvalith::kAudioViewPreference).getDoubleValue(), 0.0);

    // Hidden in the next editor of this instance and in a second instance's.
    window.close();
    EXPECT_FALSE (levels.isShown());
    window.open();
    EXPECT_FALSE (window.ui().getAudioView().isShown());
    {
        WindowedEditor second; // (over the first window, so closed before the next click)
        EXPECT_FALSE (second.ui().getAudioView().isShown());
    }

    window.clickCentreOf (window.ui().getAudioViewButton());
    EXPECT_TRUE (window.ui().getAudioView().isShown());
    EXPECT_TRUE (levels.isShown());
    EXPECT_EQ (home.readText (korvalith::kAudioViewPreference).getDoubleValue(), 1.0);

    // A closed editor no longer counts as a viewer.
    window.close();
    // The view was still shown when the window closed, so closing itself has to end the measuring.
    EXPECT_FALSE (levels.isShown());
}

// The setting is a number read as a switch with its limit at 0.5: 0.2 hides the view and 0.7 shows
// it. Text that is no number hides it, just as 0 does.
TEST (EditorAudioView, AStoredValueBelowOneHalfHidesIt)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();

    for (const auto& [text, shown] : { std::pair { "0", false }, std::pair { "0.2", false }, std::pair { "1", true }, std::pair { "0.7", true }, std::pair { "not a number", false } })
    {
        TemporaryHome home;
        home.storeTexts ({ { korvalith::kAudioViewPreference, text } });
        WindowedEditor window;
        EXPECT_EQ (window.ui().getAudioView().isShown(), shown) << text;
    }
}

// repaintChanges returns the area it asked to repaint and counts it as dealt with, so calling it
// again without new audio returns nothing. The test therefore calls it after single blocks and
// keeps the result where it looks at it more than once.
TEST (EditorAudioView, RepaintsNothingWhileNothingChangesAndOnlyTheSlicesThatChangeWhileAudioPlays)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    TemporaryHome home;
    WindowedEditor window;
    auto& view = window.ui().getAudioView();
    auto& processor = *window.processor;
    enginetests::FakePlayHead playHead;
    // The processor keeps this pointer, and playHead is destroyed before window, so the end of the
    // test has to set it back to nullptr.
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    // Plays 512 samples at one constant level on both channels, with the transport running at 120
    // bpm and the song position given by the caller. The blocks follow on from each other at 0,
    // 512, 1024 and so on, so that the transport is not seen to jump.
    const auto playBlock = [&] (juce::int64 at, float level)
    {
        playHead.setSongSample (at, 120.0, 48000.0, true);
        juce::AudioBuffer<float> buffer (2, 512);

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), level, 512);

        processor.processBlock (buffer, midi);
    };

    // The step boxes of the playing row (pattern 1, the default).
    const auto& canvas = window.ui().getCanvas();
    const auto row = canvas.getStepBox (0, 0).getUnion (canvas.getStepBox (0, 31)).getSmallestIntegerContainer().expanded (1);

    // Nothing measured yet: nothing to repaint. The first block measured tells the view which
    // pattern plays: its row is repainted once.
    EXPECT_TRUE (view.repaintChanges().isEmpty());
    playBlock (0, 0.0f);
    EXPECT_EQ (view.repaintChanges().getBounds(), row);

    // Silence playing on, across a step: nothing.
    for (int block = 1; block < 20; ++block)
    {
        // At 120 bpm and 48 kHz a sixteenth note lasts 6000 samples, so the block from 5632 to
        // 6143 crosses into the next one, and silence there may not cause a repaint either.
        playBlock (block * 512, 0.0f);
        EXPECT_TRUE (view.repaintChanges().isEmpty()) << "block " << block;
    }

    // Audio: the slices it reached (a slice is 2.5 units wide), within one step, once.
    playBlock (20 * 512, 0.5f);
    const auto painted = view.repaintChanges();
    ASSERT_FALSE (painted.isEmpty());
    EXPECT_TRUE (row.contains (painted.getBounds())) << painted.getBounds().toString();
    // 512 samples are less than a tenth of a sixteenth note, so a slice or two can change and the
    // repaint has to stay narrower than a step box.
    EXPECT_LT (painted.getBounds().getWidth(), 10) << painted.getBounds().toString();
    EXPECT_TRUE (view.repaintChanges().isEmpty()) << "asked for once";

    // Hidden: nothing, whatever plays.
    window.clickCentreOf (window.ui().getAudioViewButton());
    playBlock (21 * 512, 0.9f);
    EXPECT_TRUE (view.repaintChanges().isEmpty());

    processor.setPlayHead (nullptr);
}

//==============================================================================
struct Placement
{
    juce::Rectangle<int> bounds;
    const char* text; // caption text, or nullptr
};

TEST (EditorLayout, ChildrenLieInStackingOrderAtTheirBounds)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    TemporaryHome home;
    WindowedEditor window;
    auto& ui = window.ui();

    // In the order of the child components, which is the stacking order: a later child lies over
    // an earlier one. The audio view therefore comes after the canvas with the same bounds, and a
    // control added in between shifts the indices used below.
    const Placement table[] = {
        { { 200, 15, 440, 20 }, nullptr }, // preset name
        { { 729, 16, 20, 20 }, nullptr },  // previous preset
        { { 754, 16, 20, 20 }, nullptr },  // next preset
        { { 779, 16, 20, 20 }, nullptr },  // load
        { { 806, 16, 20, 20 }, nullptr },  // save
        { { 0, 0, 20, 20 }, nullptr },     // smaller
        { { 820, 406, 20, 20 }, nullptr }, // larger
        { { 15, 15, 200, 20 }, "Tervix 3.1.2 gate sequencer" },
        { { 0, 58, 840, 308 }, nullptr },   // canvas
        { { 80, 373, 64, 23 }, nullptr },   // rate
        { { 167, 382, 122, 20 }, nullptr }, // swing slider
        { { 163, 370, 122, 20 }, "Swing" },
        { { 171, 370, 122, 20 }, nullptr }, // swing value
        { { 312, 382, 35, 20 }, nullptr },  // tie
        { { 312, 370, 35, 20 }, "Tie" },
        { { 370, 382, 122, 20 }, nullptr }, // time slider
        { { 366, 370, 122, 20 }, "Time" },
        { { 374, 370, 122, 20 }, nullptr }, // time value
        { { 515, 382, 122, 20 }, nullptr }, // lag slider
        { { 511, 370, 122, 20 }, "Lag" },
        { { 519, 370, 122, 20 }, nullptr }, // lag value
        { { 660, 382, 122, 20 }, nullptr }, // intensity slider
        { { 656, 370, 122, 20 }, "Intensity" },
        { { 664, 370, 122, 20 }, nullptr }, // intensity value
        { { 28, 374, 35, 20 }, nullptr },   // menu button
        { { 78, 364, 704, 38 }, nullptr },  // menu
        { { 662, 16, 20, 20 }, nullptr },   // undo
        { { 687, 16, 20, 20 }, nullptr },   // redo
        { { 0, 58, 840, 308 }, nullptr },   // audio view, over the canvas
        { { 794, 406, 20, 20 }, nullptr },  // audio view button
        { { 0, 0, 0, 0 }, nullptr },        // hover text, placed when shown
    };

    // Stops here when the counts differ, since the loop reads the table by child index.
    ASSERT_EQ (ui.getNumChildComponents(), (int) std::size (table));

    for (int i = 0; i < ui.getNumChildComponents(); ++i)
    {
        auto* child = ui.getChildComponent (i);
        EXPECT_EQ (child->getBounds(), table[i].bounds) << "child " << i + 1;
        EXPECT_EQ (child->isVisible(), i != 25 && i != 30) << "child " << i + 1 << ": only the menu and the hover text start hidden";

        if (table[i].text != nullptr)
        {
            auto* label = dynamic_cast<juce::Label*> (child);
            ASSERT_NE (label, nullptr) << "child " << i + 1;
            EXPECT_EQ (label->getText(), table[i].text);
        }
    }

    // The parts that the editor reaches by name sit where the table puts them.
    EXPECT_EQ (ui.getChildComponent (0), &ui.getPresetController().getNameButton());
    EXPECT_EQ (ui.getChildComponent (5), &ui.getSmallerButton());
    EXPECT_EQ (ui.getChildComponent (6), &ui.getLargerButton());
    EXPECT_EQ (ui.getChildComponent (8), &ui.getCanvas());
    EXPECT_EQ (ui.getChildComponent (24), &ui.getMenuButton());
    EXPECT_EQ (ui.getChildComponent (25), &ui.getMenu());
    EXPECT_EQ (ui.getChildComponent (26), &ui.getUndoButton());
    EXPECT_EQ (ui.getChildComponent (27), &ui.getRedoButton());
    EXPECT_EQ (ui.getChildComponent (28), &ui.getAudioView());
    EXPECT_EQ (ui.getChildComponent (29), &ui.getAudioViewButton());
    // Both start as true, so that the call has to set them to false for the check to pass.
    bool viewTakesClicks = true, childrenTakeClicks = true;
    ui.getAudioView().getInterceptsMouseClicks (viewTakesClicks, childrenTakeClicks);
    EXPECT_FALSE (viewTakesClicks || childrenTakeClicks) << "the audio view lets every press through to the canvas";

    // The undo and redo buttons cover nothing else the editor shows.
    for (auto* button : { &ui.getUndoButton(), &ui.getRedoButton(), &ui.getAudioViewButton() })
        for (int i = 0; i < 26; ++i)
            EXPECT_FALSE (button->getBounds().intersects (ui.getChildComponent (i)->getBounds())) << "child " << i + 1;

    // Colours of the two groups of controls.
    EXPECT_EQ (ui.getCanvas().findColour (korvalith::ColourIds::canvasHighlight), korvalith::Colours::yellow);
    EXPECT_EQ (ui.getChildComponent (21)->findColour (korvalith::ColourIds::sliderThumb), korvalith::Colours::blue);
    EXPECT_EQ (ui.getChildComponent (10)->findColour (korvalith::ColourIds::sliderThumb), korvalith::Colours::yellow);
}

TEST (EditorLayout, OpeningTakesNoKeyboardFocusAndAClickGivesItToTheInterface)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    TemporaryHome home;
    WindowedEditor window;

    // A std::function, because a lambda has no name by which to call itself; it captures check by
    // reference and walks down the whole tree of components.
    std::function<void (juce::Component&)> check = [&] (juce::Component& c)
    {
        EXPECT_FALSE (c.getWantsKeyboardFocus()) << c.getName();
        EXPECT_FALSE (c.getMouseClickGrabsKeyboardFocus()) << c.getName();

        for (auto* child : c.getChildren())
            check (*child);
    };

    check (*window.editor);
    // Time for focus changes that arrive as messages, which would otherwise come after the check.
    pumpMessages (200);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr) << "opening takes no focus";

    // A click anywhere in it (here on a slider, then on the canvas) gives the interface itself
    // the focus, for its undo and redo keys; no control takes it.
    window.clickCentreOf (*window.ui().getChildComponent (10));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &window.ui());
    window.mouse->click (window.canvasPoint (85.0f, 17.0f));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &window.ui());

    // A newly opened editor again takes no focus.
    window.close();
    window.open();
    pumpMessages (200);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
}

//==============================================================================
TEST (EditorTimer, MenuFollowsItsButtonOnTheNextTick)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    TemporaryHome home;
    WindowedEditor window;
    auto& ui = window.ui();

    ui.stopTimer(); // ticks are driven by hand below
    window.clickCentreOf (ui.getMenuButton());
    EXPECT_TRUE (ui.getMenuButton().isOpen());
    EXPECT_FALSE (ui.getMenu().isVisible()) << "shown by the timer, not by the click";

    ui.timerCallback();
    EXPECT_TRUE (ui.getMenu().isVisible());

    // The click only changes the button; the menu stays as it was until the next tick, in closing
    // as in opening.
    window.clickCentreOf (ui.getMenuButton());
    EXPECT_TRUE (ui.getMenu().isVisible());
    ui.timerCallback();
    EXPECT_FALSE (ui.getMenu().isVisible());

    // With the timer running the menu appears by itself.
    ui.startTimer (16);
    window.clickCentreOf (ui.getMenuButton());
    // No tick is given by hand here: pumpUntil runs messages until the menu shows, or gives up
    // after 500 ms.
    EXPECT_TRUE (pumpUntil ([&]
                            { return ui.getMenu().isVisible(); },
                            500));
}

TEST (EditorTimer, EveryTickCopiesThePlayhead)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    TemporaryHome home;
    WindowedEditor window;
    auto& ui = window.ui();

    window.processor->currentStep = 13;
    ui.timerCallback();
    EXPECT_EQ (ui.getCanvas().getPlayhead(), 13);

    window.processor->currentStep = 2;
    EXPECT_TRUE (pumpUntil ([&]
                            { return ui.getCanvas().getPlayhead() == 2; },
                            500))
        << "the running timer copies it too";
}

// The timer has two rates. It runs at the full rate while something changes, drops to kIdlePollMs
// once nothing has changed for a while, and returns to the full rate when the slow poll finds a
// change or the user presses the mouse. A playhead that moves with the transport stopped does not
// count as such a change, or a free-running sequencer would hold the editor at the full rate.
TEST (EditorTimer, AQuietEditorPollsSlowlyAndFollowsAgainAtTheFirstChange)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    TemporaryHome home;
    WindowedEditor window;
    auto& ui = window.ui();

    EXPECT_TRUE (ui.isTickingAtFullRate()) << "a new editor follows at the full rate";
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! ui.isTickingAtFullRate(); },
                            (int) korvalith::Korvalith_Editor::kQuietMs * 3))
        << "nothing changes, so it polls slowly";
    EXPECT_TRUE (ui.isTimerRunning());
    EXPECT_EQ (ui.getTimerInterval(), korvalith::Korvalith_Editor::kIdlePollMs);

    // With the host's transport stopped the steps run on their own clock: the slow poll moves
    // the playhead and stays slow.
    window.processor->transportPlaying = false;
    // Adding 3 modulo 16 gives another step whatever the current one is, so the playhead is sure
    // to have something to follow.
    window.processor->currentStep = (window.processor->currentStep.load() + 3) % 16;
    const auto freeRunningStep = window.processor->currentStep.load();
    EXPECT_TRUE (pumpUntil ([&]
                            { return ui.getCanvas().getPlayhead() == freeRunningStep; },
                            500));
    // Three poll intervals, so that a wrong return to the full rate has time to show.
    testsupport::pumpMessages (3 * korvalith::Korvalith_Editor::kIdlePollMs);
    EXPECT_FALSE (ui.isTickingAtFullRate()) << "a playhead on the steps' own clock keeps the editor idle";

    // The host's transport moves: the slow poll sees the new step and the full rate comes back.
    window.processor->transportPlaying = true;
    window.processor->currentStep = (window.processor->currentStep.load() + 5) % 16;
    const auto step = window.processor->currentStep.load();
    EXPECT_TRUE (pumpUntil ([&]
                            { return ui.getCanvas().getPlayhead() == step && ui.isTickingAtFullRate(); },
                            500));
    window.processor->transportPlaying = false;

    // Any other change does too, with the transport stopped.
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! ui.isTickingAtFullRate(); },
                            (int) korvalith::Korvalith_Editor::kQuietMs * 3));
    auto& gate = window.processor->patternBank[(std::size_t) korvalith::gateIndex (0, 3)];
    // Flipped rather than set, so that it is a change whatever the step held.
    gate.store (gate.load() > 0.5f ? 0.0f : 1.0f);
    EXPECT_TRUE (pumpUntil ([&]
                            { return ui.isTickingAtFullRate(); },
                            500));

    // A press in the editor brings it back at once, before any tick.
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! ui.isTickingAtFullRate(); },
                            (int) korvalith::Korvalith_Editor::kQuietMs * 3));
    // (2, 2) lies outside the steps, the strips and the selectors, so it is the press itself and
    // not an edit that counts.
    window.mouse->click (window.canvasPoint (2.0f, 2.0f));
    EXPECT_TRUE (ui.isTickingAtFullRate());
}

//==============================================================================
/** A preset that differs from the start values in lengths, steps and parameters. */
juce::File writeDifferentPreset (const juce::File& folder)
{
    // A processor of its own, so the one in the window learns of these values only through the
    // file.
    KorvalithTemplateAudioProcessor source;

    for (int p = 0; p < korvalith::kNumPatterns; ++p)
    {
        // Lengths 5, 8, 11 and so on up to 26 for the eighth pattern, inside the range of 1 to 32.
        source.patternBank[(size_t) korvalith::lengthIndex (p)] = (float) (5 + 3 * p);

        for (int s = 0; s < korvalith::kNumSteps; ++s)
            source.patternBank[(size_t) korvalith::gateIndex (p, s)] = (s + p) % 3 == 0 ? 0.0f : 1.0f;
    }

    testsupport::setPlainValue (source.parameters, korvalith::kParameter_SequencerSwing, 64.0f);

    const auto file = folder.getChildFile ("Different.kv");
    EXPECT_TRUE (korvalith::writePresetFile (source.presetManager, file));
    return file;
}

// Compares two ways of reaching the same picture. One tick repaints what it finds changed; a
// repaint of the whole editor then gives the reference, and a pixel that differs is one the tick
// left out. The changes run in order in one window per scale, so each of them starts from the
// state left by the earlier ones.
TEST (EditorTimer, OneTickShowsExactlyWhatAFullRepaintShows)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();

    struct Change
    {
        const char* what;
        std::function<void (WindowedEditor&)> make;
        bool shows = true; // false: the change is undone before the tick
    };

    const auto step = [] (int row, int column)
    { return juce::Point<float> (80.0f + 22.0f * (float) column + 5.0f, 12.0f + 37.0f * (float) row + 5.0f); };

    const auto canvasClick = [] (WindowedEditor& w, juce::Point<float> p)
    { w.mouse->click (w.canvasPoint (p.x, p.y)); };

    // A repaint that is not the canvas's own (as a window laid over it and taken away again, or
    // a child moving there, would ask for), painted at once: no message runs, so no tick either.
    const auto repaintNow = [] (WindowedEditor& w, juce::Rectangle<int> canvasArea)
    {
        w.ui().getCanvas().repaint (canvasArea);
        w.editor->getPeer()->performAnyPendingRepaintsNow();
    };

    const auto repaintAround = [&] (WindowedEditor& w, int row, int column)
    {
        // The point lies 5 units inside the step box, so going back 12 and taking 30 covers the
        // box and a margin around it.
        const auto centre = step (row, column).toInt();
        repaintNow (w, { centre.x - 12, centre.y - 12, 30, 30 });
    };

    const auto menuItemCentre = [] (WindowedEditor& w, int item)
    {
        auto& menu = w.ui().getMenu();
        // getItemX is counted from the menu's left edge, so the menu's own position is added. The
        // point is in units of the interface, not of the canvas, and so goes through toWindow.
        const auto x = (float) menu.getX() + menu.getItemX (item) + menu.getItemWidth (item) / 2.0f;
        return w.toWindow ({ x, (float) menu.getBounds().getCentreY() });
    };

    // In the order a user might make them; each starts from what the one before left.
    const Change changes[] {
        { "a gate click", [&] (WindowedEditor& w)
          { canvasClick (w, step (2, 5)); } },
        { "a drag along a row", [&] (WindowedEditor& w)
          {
        w.mouse->press (w.canvasPoint (step (4, 3).x, step (4, 3).y));

        for (int column = 4; column <= 11; ++column)
            w.mouse->drag (w.canvasPoint (step (4, column).x, step (4, column).y));

        w.mouse->release (w.canvasPoint (step (4, 11).x, step (4, 11).y));
         } },
        { "a length change", [&] (WindowedEditor& w)
          { canvasClick (w, { step (0, 20).x, step (0, 0).y - 12.0f }); } },
        { "a level drag", [&] (WindowedEditor& w)
          {
        const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
        w.mouse->press (w.canvasPoint (step (1, 2).x, step (1, 2).y + 3.0f), shift);

        // The pointer sinks by one unit per column, so that the steps along the drag are given
        // different heights.
        for (int column = 3; column <= 9; ++column)
            w.mouse->drag (w.canvasPoint (step (1, column).x, step (1, column).y + (float) column));

        w.mouse->release (w.canvasPoint (step (1, 9).x, step (1, 9).y));
         } },
        { "a click, a repaint of its row and a click back", [&] (WindowedEditor& w)
          {
        canvasClick (w, step (3, 6));
        // This repaint draws the changed step between two ticks. At the tick the bank is as it was
        // at the previous one, so comparing with the previous tick would find nothing to do and
        // leave the changed step on the screen; the tick has to go by what was last drawn.
        repaintAround (w, 3, 6);
        canvasClick (w, step (3, 6));
         },
          false },
        { "a level, a repaint of its row and the level back", [&] (WindowedEditor& w)
          {
        const auto before = w.gate (1, 4);
        // The same case with a value between off and on, set in the bank instead of by a click.
        w.setGate (1, 4, 0.55f);
        repaintAround (w, 1, 4);
        w.setGate (1, 4, before);
         },
          false },
        { "the playhead moving", [] (WindowedEditor& w)
          { w.processor->currentStep = 7; } },
        { "the playhead moving on", [] (WindowedEditor& w)
          { w.processor->currentStep = 8; } },
        { "the dot drawn elsewhere by a repaint, and the playhead where it was", [&] (WindowedEditor& w)
          {
        // Only the gap under the row, where the dot is the one shape.
        w.ui().getCanvas().setPlayhead (14);
        // currentStep is still 8, so the tick has to clear this dot at 14 although the processor's
        // playhead has not moved.
        repaintNow (w, { 80 + 22 * 14 + 5, 12 + 19, 12, 5 });
         },
          false },
        { "the playhead beyond the length", [] (WindowedEditor& w)
          { w.processor->currentStep = 25; } },
        { "the menu opening", [] (WindowedEditor& w)
          { w.clickCentreOf (w.ui().getMenuButton()); } },
        { "a menu operation", [&] (WindowedEditor& w)
          { w.mouse->click (menuItemCentre (w, korvalith::Korvalith_Menu::invertItem)); } },
        { "the menu closing", [] (WindowedEditor& w)
          { w.clickCentreOf (w.ui().getMenuButton()); } },
        { "a pattern change by the host", [] (WindowedEditor& w)
          { w.setParameter (korvalith::kParameter_PatternNumber, 3.0f); } },
        { "a denominator change", [] (WindowedEditor& w)
          { w.setParameter (korvalith::kParameter_SequencerRateD, 12.0f); } },
        { "a preset load", [] (WindowedEditor& w)
          { w.processor->presetManager.loadPreset (writeDifferentPreset (juce::File::getSpecialLocation (juce::File::userHomeDirectory))); } },
        { "a host state with other patterns", [] (WindowedEditor& w)
          {
        // The preset gave pattern 3 a length of 11, so 9 is a visible change in the chosen
        // pattern.
        w.setLength (2, 9.0f);
        w.setGate (2, 1, 0.0f);
        w.setGate (7, 30, 0.0f);
         } },
        };

    // At 0.8 edges of shapes can fall between pixels, so an area cut too tight there would leave
    // old pixels at its rim.
    for (const auto* scale : { "1.0", "2.0", "0.8" })
    {
        TemporaryHome home;
        home.storeScaleText (scale);
        WindowedEditor window;
        auto& ui = window.ui();
        ui.stopTimer(); // ticks are given by hand below
        ui.timerCallback();
        auto before = window.settledPixels();
        // An empty or short readback could make the comparisons below pass without looking at the
        // whole window.
        ASSERT_EQ (before.size(), (size_t) window.editor->getWidth() * (size_t) window.editor->getHeight()) << "the window can be read back";

        for (const auto& change : changes)
        {
            change.make (window);
            pumpMessages (20); // deliveries to the widgets, as before any tick

            ui.timerCallback(); // one tick
            const auto afterTick = window.settledPixels();

            window.editor->repaint();
            const auto fullRepaint = window.settledPixels();

            // Without this check a change that did nothing would pass, as the tick and the full
            // repaint would then agree as well.
            if (change.shows)
                EXPECT_NE (afterTick, before) << change.what << " shows on the screen (scale " << scale << ")";
            else
                EXPECT_EQ (describePixelDifference (afterTick, before, window.editor->getWidth()), "") << change.what << " leaves the screen as it was (scale " << scale << ")";

            EXPECT_EQ (describePixelDifference (afterTick, fullRepaint, window.editor->getWidth()), "")
                << change.what << ", scale " << scale;

            // The full repaint is the next starting point, so that a pixel left out after one
            // change is not reported again for the following one.
            before = fullRepaint;
        }
    }
}
} // namespace
