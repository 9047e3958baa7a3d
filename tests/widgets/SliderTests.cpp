/*
 * Drives the slider and the label with synthetic mouse and wheel events and compares what reaches
 * the host with an expected script, in which B opens a gesture, E closes it and the numbers
 * between are parameter values. The fixture owns a processor, a recorder listening to it and a
 * slider attached to one of its parameters, so an edit travels from the slider through the
 * parameter to the recorder. Tests clear the recorder after their own setup, otherwise the setup
 * changes would show up in the script. The painting tests at the end render the widget and sample
 * single pixels.
 */
#include "WidgetTestSupport.h"

#include "widgets/Korvalith_Colours.h"
#include "widgets/Korvalith_Fonts.h"
#include "widgets/Korvalith_Label.h"
#include "widgets/Korvalith_Slider.h"

#include <thread>

namespace
{
using namespace widgettest;
using korvalith::Korvalith_Label;
using korvalith::Korvalith_Slider;

/** Counts the slider's notifications. */
struct SliderCounter : public Korvalith_Slider::Listener
{
    void sliderChanged (Korvalith_Slider*) override { ++calls; }
    int calls = 0;
};

/** The editor's slider size: 122 x 20 with an 11 pixel thumb, so 111 pixels of travel and
    the mouse x of a value v is 5.5 + 111 v.
*/
constexpr float xFor (float normalised)
{
    // The 5.5 is half the thumb, so a plain press puts the thumb's centre under the mouse: 0.5
    // gives x = 61, the middle of the 122 pixels.
    return 5.5f + 111.0f * normalised;
}

struct SliderTest : public ::testing::Test
{
    // The slider member already exists when this body runs, so it picks up 32 % as a host change:
    // (32 - 20) / 60 = 0.2, the starting value several tests rely on. Clearing the recorder last
    // keeps this setup out of their scripts.
    SliderTest()
    {
        // Swing: linear from 20 % to 80 %, so normalised n is 20 + 60 n.
        processor.setFromHost (korvalith::kParameter_SequencerSwing, 32.0f);
        slider.setSize (122, 20);
        host.clear();
    }

    float swing() { return processor.valueOf (korvalith::kParameter_SequencerSwing); }
    Script hostScript() { return host.script (korvalith::kParameter_SequencerSwing); }

    // Declaration order matters: the recorder and the slider are both built from the processor,
    // and reverse destruction removes them while it still exists.
    ParameterProcessor processor;
    HostRecorder host { processor };
    Korvalith_Slider slider { processor.state, korvalith::kParameter_SequencerSwing };
};

TEST_F (SliderTest, ShowsTheParameterAtOnceWithItsDefaults)
{
    EXPECT_FLOAT_EQ (slider.getValue(), 0.2f);
    EXPECT_FLOAT_EQ (slider.getThumbWidth(), 11.0f);
    EXPECT_FALSE (slider.getShowCentreDot());
    EXPECT_EQ (slider.findColour (Korvalith_Slider::trackColourId), korvalith::Colours::black);
    EXPECT_EQ (slider.findColour (Korvalith_Slider::thumbColourId), korvalith::Colours::white);
    // The ids are pinned as plain numbers, so renumbering the enum fails here even if every use of
    // the names still compiles.
    EXPECT_EQ ((int) Korvalith_Slider::trackColourId, 0x2000300);
    EXPECT_EQ ((int) Korvalith_Slider::thumbColourId, 0x2000301);
}

TEST_F (SliderTest, ClickDragAndReleaseFollowTheMouseInsideOneGesture)
{
    SliderCounter counter;
    slider.addListener (&counter);

    slider.mouseDown (mouseAt (slider, xFor (0.5f), 10.0f));
    EXPECT_NEAR (swing(), 50.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (slider.getValue(), 0.5f);

    slider.mouseDrag (mouseAt (slider, xFor (1.0f), 10.0f));
    // x = 400 would map to 394.5 / 111, about 3.55, and is held at 1. The parameter is already at
    // 80, so the script shows 80.000 only once.
    slider.mouseDrag (mouseAt (slider, 400.0f, 3.0f)); // beyond the right end: held at the maximum
    EXPECT_FLOAT_EQ (swing(), 80.0f);
    slider.mouseDrag (mouseAt (slider, -300.0f, 10.0f)); // beyond the left end
    EXPECT_FLOAT_EQ (swing(), 20.0f);
    EXPECT_FLOAT_EQ (slider.getValue(), 0.0f);

    slider.mouseUp (mouseAt (slider, xFor (0.25f), 10.0f)); // the release lands under the mouse
    EXPECT_NEAR (swing(), 35.0f, 1.0e-3f);

    EXPECT_EQ (hostScript(), (Script { "B", "50.000", "80.000", "20.000", "35.000", "E" }));
    // One call each for the press, the three drags and the release. The drag held at the maximum
    // counts too, although it sends the host nothing, hence five calls against four values.
    EXPECT_EQ (counter.calls, 5);
    // The counter is a local while the slider belongs to the fixture and outlives it, so it has to
    // be unregistered before it goes out of scope.
    slider.removeListener (&counter);
}

TEST_F (SliderTest, ShiftDragIsFineAndTheReleaseWithoutShiftLandsUnderTheMouse)
{
    processor.setFromHost (korvalith::kParameter_SequencerSwing, 50.0f);
    host.clear();

    const auto start = xFor (0.5f);
    slider.mouseDown (mouseAt (slider, start, 10.0f, shift)); // no jump with Shift
    EXPECT_FLOAT_EQ (swing(), 50.0f);

    // Fine dragging takes 8000 pixels for the whole range: 40 pixels add 0.005, or 0.3 % of swing,
    // which gives the 50.300 in the script.
    slider.mouseDrag (mouseAt (slider, start + 40.0f, 10.0f, shift));
    slider.mouseDrag (mouseAt (slider, start + 80.0f, 10.0f, shift)); // 80 pixels: a hundredth of the range
    EXPECT_NEAR (slider.getValue(), 0.51f, 1.0e-6f);
    EXPECT_NEAR (swing(), 50.6f, 1.0e-3f);

    slider.mouseUp (mouseAt (slider, start + 80.0f, 10.0f, shift)); // Shift still held: nothing set
    EXPECT_EQ (hostScript(), (Script { "B", "50.300", "50.600", "E" }));

    // Released without Shift after a fine drag: the value jumps to the mouse.
    host.clear();
    slider.mouseDown (mouseAt (slider, start, 10.0f, shift));
    // The press with Shift left the value at 0.51 although the mouse was at the position of 0.5;
    // 80 pixels to the left take off 0.01, so swing returns from 50.6 to 50.
    slider.mouseDrag (mouseAt (slider, start - 80.0f, 10.0f, shift));
    EXPECT_NEAR (swing(), 50.0f, 1.0e-3f);
    slider.mouseUp (mouseAt (slider, xFor (0.75f), 10.0f));
    EXPECT_NEAR (swing(), 65.0f, 1.0e-3f);
    EXPECT_EQ (hostScript(), (Script { "B", "50.000", "65.000", "E" }));
}

TEST_F (SliderTest, FineStepsAreMeasuredFromTheLastFineStepEvenAfterAPlainDrag)
{
    processor.setFromHost (korvalith::kParameter_SequencerSwing, 50.0f);

    slider.mouseDown (mouseAt (slider, xFor (0.5f), 10.0f, shift));
    slider.mouseDrag (mouseAt (slider, xFor (0.8f), 10.0f)); // plain: the thumb follows the mouse
    EXPECT_FLOAT_EQ (slider.getValue(), 0.8f);

    // Shift again: the step is the 160 pixels from the mouse-down point.
    slider.mouseDrag (mouseAt (slider, xFor (0.5f) + 160.0f, 10.0f, shift));
    // 160 / 8000 = 0.02 on top of the 0.8 set by the plain drag. Measured from the plain drag's
    // position instead, the step would be only 126.7 pixels and the value about 0.816.
    EXPECT_NEAR (slider.getValue(), 0.82f, 1.0e-6f);
    slider.mouseUp (mouseAt (slider, xFor (0.5f) + 160.0f, 10.0f, shift));
}

TEST_F (SliderTest, EachWheelEventIsAGestureOfItsOwn)
{
    struct Case
    {
        float deltaY;
        bool reversed;
        juce::ModifierKeys mods;
        float expectedNormalised;
    };

    // A wheel delta counts for a quarter of itself, so 0.2 moves the value by 0.05, and Shift cuts
    // that to 0.005. The reversed flag flips the sign. The deltas of 3 would overshoot to 1.25 and
    // -0.25 and are held at the ends.
    const Case cases[] {
        { 0.2f, false, {}, 0.55f },
        { -0.2f, false, {}, 0.45f },
        { 0.2f, false, shift, 0.505f },
        { 0.2f, true, {}, 0.45f },
        { 3.0f, false, {}, 1.0f },
        { -3.0f, false, {}, 0.0f },
    };

    for (const auto& c : cases)
    {
        // Each case starts again from 0.5, since the expected values are not cumulative.
        processor.setFromHost (korvalith::kParameter_SequencerSwing, 50.0f);
        host.clear();

        auto details = wheel (c.deltaY, c.reversed, 5.0f); // the horizontal delta is ignored
        slider.mouseWheelMove (mouseAt (slider, 10.0f, 10.0f, c.mods), details);

        const auto expected = 20.0f + 60.0f * c.expectedNormalised;
        EXPECT_NEAR (slider.getValue(), c.expectedNormalised, 1.0e-6f) << c.deltaY;
        EXPECT_EQ (hostScript(), (Script { "B", number (expected), "E" })) << c.deltaY;
    }
}

TEST_F (SliderTest, ResetByDoubleClickOrAltHoldsThroughDragAndRelease)
{
    for (const auto& [mods, clicks] : { std::pair { juce::ModifierKeys(), 2 }, std::pair { alt, 1 } })
    {
        processor.setFromHost (korvalith::kParameter_SequencerSwing, 32.0f);
        host.clear();

        // A plain press here would set 74 %. The reset ignores the position and sets the default
        // of 50 %, inside a gesture that stays open until the release.
        slider.mouseDown (mouseAt (slider, xFor (0.9f), 10.0f, mods, clicks));
        EXPECT_FLOAT_EQ (swing(), 50.0f);
        slider.mouseDrag (mouseAt (slider, xFor (0.1f), 10.0f, mods, clicks));
        // Adding Shift in mid-drag, and then releasing with no modifiers at all, must not revive
        // the fine drag or the jump to the mouse; the script below allows only the one value.
        slider.mouseDrag (mouseAt (slider, xFor (0.2f), 10.0f, mods.withFlags (juce::ModifierKeys::shiftModifier), clicks));
        slider.mouseUp (mouseAt (slider, xFor (0.2f), 10.0f, {}, clicks));

        EXPECT_FLOAT_EQ (swing(), 50.0f);
        EXPECT_EQ (hostScript(), (Script { "B", "50.000", "E" })) << clicks;

        // The next plain press works normally again.
        host.clear();
        slider.mouseDown (mouseAt (slider, xFor (1.0f), 10.0f));
        slider.mouseUp (mouseAt (slider, xFor (1.0f), 10.0f));
        EXPECT_EQ (hostScript(), (Script { "B", "80.000", "E" }));
    }
}

TEST_F (SliderTest, ACoarseParameterAccumulatesWheelStepsUntilItMoves)
{
    // The numerator has 15 steps: a fine wheel step of 0.005 does not move it, but the
    // slider's running value keeps the motion until the parameter changes and overwrites it.
    Korvalith_Slider coarse (processor.state, korvalith::kParameter_SequencerRateN);
    coarse.setSize (122, 20);
    host.clear();

    // Six steps make 0.03, just short of half a parameter step (1/30, about 0.033), so the
    // parameter still rounds to 1. Every event opens and closes a gesture all the same.
    for (int i = 0; i < 6; ++i)
        coarse.mouseWheelMove (mouseAt (coarse, 10.0f, 10.0f, shift), wheel (0.2f));

    EXPECT_NEAR (coarse.getValue(), 0.03f, 1.0e-6f);
    EXPECT_FLOAT_EQ (processor.valueOf (korvalith::kParameter_SequencerRateN), 1.0f);
    EXPECT_EQ (host.count (HostRecorder::Kind::value), 0u);
    EXPECT_EQ (host.count (HostRecorder::Kind::begin), 6u);
    EXPECT_EQ (host.count (HostRecorder::Kind::end), 6u);

    // The seventh step reaches 0.035 and rounds to the next parameter step, whose exact value of
    // 1/15 then replaces the running one.
    coarse.mouseWheelMove (mouseAt (coarse, 10.0f, 10.0f, shift), wheel (0.2f));
    EXPECT_FLOAT_EQ (processor.valueOf (korvalith::kParameter_SequencerRateN), 2.0f);
    EXPECT_FLOAT_EQ (coarse.getValue(), 1.0f / 15.0f);
}

TEST_F (SliderTest, HostChangesMoveTheThumbAndTheLabelOnTheMessageThread)
{
    Korvalith_Label label (processor.state, korvalith::kParameter_SequencerSwing);
    EXPECT_EQ (label.getText(), "32.0 %");

    // Joining at once means the parameter has certainly changed before the checks. Label and
    // slider still show the old value because a change made on another thread waits for the
    // message loop.
    std::thread ([this]
                 { processor.setFromHost (korvalith::kParameter_SequencerSwing, 71.0f); })
        .join();
    EXPECT_EQ (label.getText(), "32.0 %");
    EXPECT_FLOAT_EQ (slider.getValue(), 0.2f);

    pumpMessages();
    EXPECT_EQ (label.getText(), "71.0 %");
    EXPECT_NEAR (slider.getValue(), 0.85f, 1.0e-6f);

    // An edit on the slider reaches the label through the parameter, at once.
    slider.mouseDown (mouseAt (slider, xFor (0.5f), 10.0f));
    // No pumping is needed here, as the edit is made on the message thread itself.
    EXPECT_EQ (label.getText(), "50.0 %");
    slider.mouseUp (mouseAt (slider, xFor (0.5f), 10.0f));
}

TEST_F (SliderTest, AListenerMayDeleteTheSlider)
{
    struct Deleter : public Korvalith_Slider::Listener
    {
        // Destroys the slider while it is still inside its own notification loop.
        void sliderChanged (Korvalith_Slider*) override { owned.reset(); }
        std::unique_ptr<Korvalith_Slider> owned;
    } deleter;

    SliderCounter addedBefore, addedAfter;
    deleter.owned = std::make_unique<Korvalith_Slider> (processor.state, korvalith::kParameter_SequencerSwing);
    // The raw pointer is needed to call the slider without going through the owner that gets
    // emptied. It dangles once the wheel event below returns and must not be used after that.
    auto* doomed = deleter.owned.get();
    doomed->setSize (122, 20);
    doomed->addListener (&addedBefore);
    doomed->addListener (&deleter);
    // With a counter on either side of the deleter, the test works whichever way round the
    // framework walks its listener list.
    doomed->addListener (&addedAfter);

    doomed->mouseWheelMove (mouseAt (*doomed, 10.0f, 10.0f), wheel (0.2f));
    EXPECT_EQ (deleter.owned, nullptr);

    // The listener the framework's list calls ahead of the deleter hears the change; the one
    // it would call after it is never called on a deleted slider.
    const auto lastAddedFirst = testsupport::framework::facts().listenersCalledLastAddedFirst;
    EXPECT_EQ ((lastAddedFirst ? addedAfter : addedBefore).calls, 1);
    EXPECT_EQ ((lastAddedFirst ? addedBefore : addedAfter).calls, 0);
}

TEST_F (SliderTest, ASliderNoWiderThanItsThumbKeepsItsValue)
{
    // No travel: the mouse position means nothing, and no undefined value reaches the host.
    slider.setSize (11, 20);
    // The thumb is as wide as the slider, so the travel is 0 and dividing by it would give 0 / 0
    // at this press. The gesture must still open and close, but without a value.
    slider.mouseDown (mouseAt (slider, 5.5f, 10.0f));
    slider.mouseDrag (mouseAt (slider, 30.0f, 10.0f));
    slider.mouseUp (mouseAt (slider, 30.0f, 10.0f));

    EXPECT_FLOAT_EQ (slider.getValue(), 0.2f);
    EXPECT_FLOAT_EQ (swing(), 32.0f);
    EXPECT_EQ (hostScript(), (Script { "B", "E" }));
}

//==============================================================================
TEST (Label, ShowsTheValueTextAndIgnoresClicks)
{
    ParameterProcessor processor;
    processor.setFromHost (korvalith::kParameter_GateLag, 120.0f);
    HostRecorder host { processor };

    Korvalith_Label label (processor.state, korvalith::kParameter_GateLag);
    label.setSize (122, 20);

    auto& lag = processor.parameter (korvalith::kParameter_GateLag);
    // The first check ties the label to the parameter's own text function; the literal after it
    // catches a change in that function's format.
    EXPECT_EQ (label.getText(), lag.getText (lag.getValue(), 100));
    EXPECT_EQ (label.getText(), "120 ms");
    EXPECT_EQ (label.getFont().getTypefaceName(), korvalith::Fonts::label.getTypefaceName());
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), korvalith::Fonts::label.getHeight());
    EXPECT_EQ (label.findColour (juce::Label::textColourId), korvalith::Colours::white);
    EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_TRUE (label.getName().isEmpty());

    struct Clicks : public Korvalith_Label::Listener
    {
        void labelClicked (Korvalith_Label* l) override { clicked.push_back (l); }
        std::vector<Korvalith_Label*> clicked;
    } clicks;
    label.addListener (&clicks);

    // The handlers are public in juce::Component, so calling through the base reference works
    // whatever access the label gives its overrides.
    juce::Component& component = label;
    component.mouseDown (mouseAt (label, 10.0f, 10.0f));
    component.mouseUp (mouseAt (label, 10.0f, 10.0f));
    component.mouseDown (mouseAt (label, 10.0f, 10.0f, {}, 2));
    component.mouseDoubleClick (mouseAt (label, 10.0f, 10.0f, {}, 2));
    component.mouseUp (mouseAt (label, 10.0f, 10.0f, {}, 2));

    // One entry for each press and release pair; the separate double-click callback adds none, and
    // it must not open the text editor either.
    EXPECT_EQ (clicks.clicked, (std::vector<Korvalith_Label*> { &label, &label }));
    EXPECT_FALSE (label.isBeingEdited());
    EXPECT_EQ (label.getText(), "120 ms");
    EXPECT_TRUE (host.events().empty());
    // The listener is declared after the label and so is destroyed before it; removing it first
    // leaves the label no dangling pointer.
    label.removeListener (&clicks);
}

//==============================================================================
struct SliderPaintTest : public SliderTest
{
    // Pure red and blue let a single pixel tell the thumb from the track. The base fixture has
    // already set size and value by this point.
    SliderPaintTest()
    {
        slider.setColour (Korvalith_Slider::trackColourId, testBlue);
        slider.setColour (Korvalith_Slider::thumbColourId, testRed);
    }
};

TEST_F (SliderPaintTest, ThumbSitsAtItsValueOverThePillTrack)
{
    struct Case
    {
        float swingValue;
        int thumbLeft; // floor of 111 v
    };

    // At 50 % the left edge is 55.5, floored to 55. Sampling 5 pixels further in stays near the
    // thumb's middle, clear of its side edges.
    for (const auto& c : { Case { 20.0f, 0 }, Case { 50.0f, 55 }, Case { 80.0f, 111 } })
    {
        processor.setFromHost (korvalith::kParameter_SequencerSwing, c.swingValue);
        const auto image = render (slider);

        // The thumb: rows 6 to 13, 11 pixels wide from its left edge.
        EXPECT_TRUE (isColour (image, c.thumbLeft + 5, 7, testRed)) << c.swingValue;
        EXPECT_TRUE (isColour (image, c.thumbLeft + 5, 12, testRed)) << c.swingValue;
        EXPECT_TRUE (isClear (image, c.thumbLeft + 5, 5)) << c.swingValue;
        EXPECT_TRUE (isClear (image, c.thumbLeft + 5, 14)) << c.swingValue;

        // Away from the thumb only the two-pixel track shows, rows 9 and 10.
        const auto away = c.thumbLeft < 60 ? 100 : 20;
        EXPECT_TRUE (isColour (image, away, 9, testBlue)) << c.swingValue;
        EXPECT_TRUE (isColour (image, away, 10, testBlue)) << c.swingValue;
        EXPECT_TRUE (isClear (image, away, 7)) << c.swingValue;
        EXPECT_TRUE (isClear (image, away, 11)) << c.swingValue;
    }
}

TEST_F (SliderPaintTest, CentreDotIsDrawnInTheThumbColourOnlyWhenAskedFor)
{
    // At the left end the thumb covers only the first 11 pixels, so the centre column shows bare
    // track until the dot is switched on.
    processor.setFromHost (korvalith::kParameter_SequencerSwing, 20.0f); // thumb at the left end

    auto redness = [] (const juce::Image& image)
    {
        const auto c = image.getPixelAt (61, 9); // the dot's top-left pixel: its left edge is at w / 2
        // Compares red with blue rather than asking for an exact colour, so a dot pixel blended
        // with the track at its edge still passes.
        return (int) c.getRed() - (int) c.getBlue();
    };

    const auto without = render (slider);
    EXPECT_TRUE (isColour (without, 61, 9, testBlue));

    slider.setShowCentreDot (true);
    const auto with = render (slider);
    EXPECT_GT (redness (with), 100);
    EXPECT_TRUE (isColour (with, 64, 9, testBlue)); // the dot is only two pixels wide
    EXPECT_TRUE (isClear (with, 61, 7));
}
} // namespace
