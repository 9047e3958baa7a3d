#include "WidgetTestSupport.h"

#include "widgets/Korvalith_Colours.h"
#include "widgets/Korvalith_RatioSelector.h"

namespace
{
using namespace widgettest;
using korvalith::Korvalith_RatioSelector;
using korvalith::kParameter_SequencerRateD;
using korvalith::kParameter_SequencerRateN;

/** Counts the selector's notifications. */
struct SelectorCounter : public Korvalith_RatioSelector::Listener
{
    void ratioSelectorChanged (Korvalith_RatioSelector*) override { ++calls; }
    int calls = 0;
};

/** The editor's selector: 64 x 23, so the numerator half is x < 32. */
struct RatioSelectorTest : public ::testing::Test
{
    RatioSelectorTest()
    {
        selector.setSize (64, 23);
        host.clear();
    }

    float numerator() { return processor.valueOf (kParameter_SequencerRateN); }
    float denominator() { return processor.valueOf (kParameter_SequencerRateD); }

    /** A press at (x, 11), one vertical drag of dy pixels (positive is up), a release. */
    void dragUp (float x, float dy, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        selector.mouseDown (mouseAt (selector, x, 11.0f, mods, clicks));
        selector.mouseDrag (mouseAt (selector, x, 11.0f - dy, mods, clicks));
        selector.mouseUp (mouseAt (selector, x, 11.0f - dy, mods, clicks));
    }

    ParameterProcessor processor;
    HostRecorder host { processor };
    Korvalith_RatioSelector selector { processor.state, kParameter_SequencerRateN, kParameter_SequencerRateD };
};

TEST_F (RatioSelectorTest, ShowsBothValueTextsAtOnce)
{
    EXPECT_EQ (selector.getNumeratorText(), "1");
    EXPECT_EQ (selector.getDenominatorText(), "16");
    EXPECT_FLOAT_EQ (selector.getNumeratorValue(), 0.0f);
    EXPECT_FLOAT_EQ (selector.getDenominatorValue(), 15.0f / 31.0f);
    EXPECT_EQ (selector.getActiveHalf(), Korvalith_RatioSelector::none);
    EXPECT_EQ (selector.findColour (0x2000300), korvalith::Colours::grey);
    EXPECT_EQ (selector.findColour (0x2000301), korvalith::Colours::white);

    // Host changes redraw the number with the parameter's value text.
    processor.setFromHost (kParameter_SequencerRateN, 3.0f);
    processor.setFromHost (kParameter_SequencerRateD, 32.0f);
    EXPECT_EQ (selector.getNumeratorText(), "3");
    EXPECT_EQ (selector.getDenominatorText(), "32");
}

TEST_F (RatioSelectorTest, APlainClickOpensAndClosesAGestureOnTheHalfUnderTheMouse)
{
    struct Case
    {
        float x;
        const juce::String& id;
        int half;
    };

    // The middle column belongs to the denominator.
    const Case cases[] {
        { 0.0f, kParameter_SequencerRateN, Korvalith_RatioSelector::numerator },
        { 31.9f, kParameter_SequencerRateN, Korvalith_RatioSelector::numerator },
        { 32.0f, kParameter_SequencerRateD, Korvalith_RatioSelector::denominator },
        { 63.0f, kParameter_SequencerRateD, Korvalith_RatioSelector::denominator },
    };

    for (const auto& c : cases)
    {
        host.clear();
        selector.mouseDown (mouseAt (selector, c.x, 11.0f));
        EXPECT_EQ (selector.getActiveHalf(), c.half) << c.x;
        selector.mouseUp (mouseAt (selector, c.x, 11.0f));

        EXPECT_EQ (host.script (c.id), (Script { "B", "E" })) << c.x;
        EXPECT_EQ (host.events().size(), 2u) << c.x;
    }

    EXPECT_FLOAT_EQ (numerator(), 1.0f);
    EXPECT_FLOAT_EQ (denominator(), 16.0f);
}

TEST_F (RatioSelectorTest, DraggingUpRaisesOnlyItsHalfAndStopsAtTheLimits)
{
    SelectorCounter counter;
    selector.addListener (&counter);

    selector.mouseDown (mouseAt (selector, 10.0f, 11.0f));
    selector.mouseDrag (mouseAt (selector, 10.0f, -489.0f)); // 500 pixels up: the whole range
    EXPECT_FLOAT_EQ (numerator(), 16.0f);
    selector.mouseDrag (mouseAt (selector, 10.0f, -600.0f)); // further up: held at the maximum
    selector.mouseDrag (mouseAt (selector, 10.0f, 911.0f));  // 1500 down: held at the minimum
    EXPECT_FLOAT_EQ (numerator(), 1.0f);
    selector.mouseUp (mouseAt (selector, 10.0f, 911.0f));

    EXPECT_EQ (host.script (kParameter_SequencerRateN), (Script { "B", "16.000", "1.000", "E" }));
    EXPECT_TRUE (host.script (kParameter_SequencerRateD).empty());
    EXPECT_FLOAT_EQ (denominator(), 16.0f);
    EXPECT_EQ (counter.calls, 5);
    selector.removeListener (&counter);
}

TEST_F (RatioSelectorTest, FiveHundredPixelsSpanTheWholeRange)
{
    // From the minimum, a drag of d pixels lands on the step nearest 1 + 31 d / 500.
    struct Case
    {
        float pixels;
        float expected;
    };

    for (const auto& c : { Case { 100.0f, 7.0f }, Case { 300.0f, 20.0f }, Case { 500.0f, 32.0f } })
    {
        processor.setFromHost (kParameter_SequencerRateD, 1.0f);
        dragUp (50.0f, c.pixels);
        EXPECT_FLOAT_EQ (denominator(), c.expected) << c.pixels;
    }

    EXPECT_FLOAT_EQ (numerator(), 1.0f);
}

TEST_F (RatioSelectorTest, SmallMotionsAccumulateUntilTheStepChanges)
{
    // The numerator's step is 1/15 of the range; it rounds up after half a step, 16.7 pixels.
    selector.mouseDown (mouseAt (selector, 10.0f, 100.0f));

    for (int i = 1; i <= 16; ++i)
        selector.mouseDrag (mouseAt (selector, 10.0f, 100.0f - (float) i));

    EXPECT_FLOAT_EQ (numerator(), 1.0f);
    EXPECT_NEAR (selector.getNumeratorValue(), 0.032f, 1.0e-5f);

    selector.mouseDrag (mouseAt (selector, 10.0f, 83.0f));
    EXPECT_FLOAT_EQ (numerator(), 2.0f);
    EXPECT_FLOAT_EQ (selector.getNumeratorValue(), 1.0f / 15.0f); // replaced by the parameter's value
    EXPECT_EQ (selector.getNumeratorText(), "2");
    selector.mouseUp (mouseAt (selector, 10.0f, 83.0f));

    EXPECT_EQ (host.script (kParameter_SequencerRateN), (Script { "B", "2.000", "E" }));
}

TEST_F (RatioSelectorTest, ADragThatCrossesIntoTheOtherHalfKeepsEditingItsOwn)
{
    selector.mouseDown (mouseAt (selector, 10.0f, 11.0f));
    selector.mouseDrag (mouseAt (selector, 60.0f, -89.0f)); // 100 up, now over the denominator
    selector.mouseUp (mouseAt (selector, 60.0f, -89.0f));

    EXPECT_FLOAT_EQ (numerator(), 4.0f);
    EXPECT_FLOAT_EQ (denominator(), 16.0f);
    EXPECT_EQ (host.script (kParameter_SequencerRateN), (Script { "B", "4.000", "E" }));
    EXPECT_TRUE (host.script (kParameter_SequencerRateD).empty());
}

TEST_F (RatioSelectorTest, ResetSetsBothDefaultsWithoutAGestureAndHoldsUntilRelease)
{
    for (const auto& [mods, clicks] : { std::pair { juce::ModifierKeys(), 2 }, std::pair { alt, 1 } })
    {
        processor.setFromHost (kParameter_SequencerRateN, 5.0f);
        processor.setFromHost (kParameter_SequencerRateD, 3.0f);
        host.clear();

        selector.mouseDown (mouseAt (selector, 50.0f, 11.0f, mods, clicks));
        EXPECT_EQ (selector.getActiveHalf(), Korvalith_RatioSelector::none);
        selector.mouseDrag (mouseAt (selector, 50.0f, -200.0f, mods, clicks));
        selector.mouseUp (mouseAt (selector, 50.0f, -200.0f, mods, clicks));

        EXPECT_FLOAT_EQ (numerator(), 1.0f);
        EXPECT_FLOAT_EQ (denominator(), 16.0f);
        EXPECT_EQ (host.script (kParameter_SequencerRateN), (Script { "1.000" })) << clicks;
        EXPECT_EQ (host.script (kParameter_SequencerRateD), (Script { "16.000" })) << clicks;
        EXPECT_EQ (host.count (HostRecorder::Kind::begin) + host.count (HostRecorder::Kind::end), 0u);
        EXPECT_EQ (selector.getNumeratorText(), "1");
        EXPECT_EQ (selector.getDenominatorText(), "16");
    }
}

TEST_F (RatioSelectorTest, EachWheelEventIsOneGestureOnTheHalfUnderTheMouse)
{
    SelectorCounter counter;
    selector.addListener (&counter);

    // Over the denominator: 16 is 15/31 of the range; 0.05 more lands on 18.
    selector.mouseWheelMove (mouseAt (selector, 40.0f, 11.0f), wheel (0.2f, false, -4.0f));
    EXPECT_FLOAT_EQ (denominator(), 18.0f);
    EXPECT_EQ (selector.getActiveHalf(), Korvalith_RatioSelector::denominator);
    EXPECT_EQ (host.script (kParameter_SequencerRateD), (Script { "B", "18.000", "E" }));
    EXPECT_TRUE (host.script (kParameter_SequencerRateN).empty());

    // Reversed over the numerator at its minimum: held there, but still a gesture.
    host.clear();
    selector.mouseWheelMove (mouseAt (selector, 5.0f, 11.0f), wheel (0.2f, true));
    EXPECT_EQ (selector.getActiveHalf(), Korvalith_RatioSelector::numerator);
    EXPECT_EQ (host.script (kParameter_SequencerRateN), (Script { "B", "E" }));

    // Shift: a tenth of the step, too small to move the numerator off 1.
    host.clear();
    selector.mouseWheelMove (mouseAt (selector, 5.0f, 11.0f, shift), wheel (0.2f));
    EXPECT_EQ (host.script (kParameter_SequencerRateN), (Script { "B", "E" }));
    EXPECT_NEAR (selector.getNumeratorValue(), 0.005f, 1.0e-6f);

    EXPECT_EQ (counter.calls, 3);
    selector.removeListener (&counter);
}

//==============================================================================
TEST_F (RatioSelectorTest, PaintsTheBoxTheColonAndBothNumbersInOneColour)
{
    selector.setColour (Korvalith_RatioSelector::foregroundColourId, testRed);
    selector.setColour (Korvalith_RatioSelector::backgroundColourId, testBlue);
    processor.setFromHost (kParameter_SequencerRateN, 1.0f);
    processor.setFromHost (kParameter_SequencerRateD, 8.0f);

    const auto image = render (selector);

    // The box at an eighth of the colour's opacity, from row 2 to row 20.
    const auto box = image.getPixelAt (3, 11);
    EXPECT_NEAR (box.getAlpha(), 32, 2);
    EXPECT_TRUE (isClear (image, 20, 1));
    EXPECT_TRUE (isClear (image, 20, 21));

    // The colon: two 2 x 2 dots at (31, 8.5) and (31, 12.5), fully opaque at their middles.
    EXPECT_GT (image.getPixelAt (31, 9).getAlpha(), 150);
    EXPECT_GT (image.getPixelAt (31, 13).getAlpha(), 150);
    EXPECT_LT (image.getPixelAt (31, 11).getAlpha(), 40); // the box shows between them

    // Nothing in the background colour, and the numbers drawn in full colour around a
    // quarter and three quarters of the width.
    int opaqueLeft = 0, opaqueRight = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            EXPECT_EQ (c.getBlue(), 0) << x << ", " << y;

            if (c.getAlpha() > 200 && (x < 28 || x > 34))
                (x < 32 ? opaqueLeft : opaqueRight) += 1;
        }
    }

    EXPECT_GT (opaqueLeft, 3);
    EXPECT_GT (opaqueRight, 3);
}
} // namespace
