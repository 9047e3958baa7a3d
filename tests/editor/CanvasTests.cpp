/*
 * Drives the step canvas of an open editor window with mouse input and checks the pattern bank,
 * the pattern parameter and the painted pixels. Points are in unscaled canvas units, with row r
 * starting at y = 12 + 37 * r and step s at x = 80 + 22 * s; the fixture's press, drag and release
 * turn them into window positions. Several edits are checked by comparing the whole bank with an
 * earlier snapshot, so that a write to a wrong entry shows as well. Painting is read from images
 * drawn at twice the size, so pixel positions there are doubled.
 */
#include "EditorTestSupport.h"

#include "widgets/Korvalith_Colours.h"

namespace
{
using namespace tervix_test;
using korvalith::kParameter_PatternNumber;
using korvalith::kParameter_SequencerRateD;

/** A point in the length strip above row r, over step s. */
juce::Point<float> stripPoint (int row, int step) { return { 80.0f + 22.0f * (float) step + 5.0f, 12.0f + 37.0f * (float) row - 7.0f }; }

// Records what a parameter tells its listeners. The parameter is held by reference and has to
// outlive this object. The values are JUCE's normalised 0 to 1, not pattern numbers, so the test
// counts them instead of comparing them.
struct ParameterEvents : juce::AudioProcessorParameter::Listener
{
    explicit ParameterEvents (juce::AudioProcessorParameter& p) :
        parameter (p) { parameter.addListener (this); }
    ~ParameterEvents() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
    // True marks the start and false the end, so one complete gesture reads { true, false }.
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

    juce::AudioProcessorParameter& parameter;
    std::vector<float> values;
    std::vector<bool> gestures;
};

// Unlike ParameterEvents this does not register itself: the test adds it and has to remove it
// before it goes out of scope.
struct CanvasEvents : korvalith::Korvalith_Canvas::Listener
{
    void canvasChanged (korvalith::Korvalith_Canvas*) override { ++calls; }
    int calls = 0;
};

class CanvasTest : public ::testing::Test
{
protected:
    void SetUp() override { TERVIX_SKIP_WITHOUT_DISPLAY(); }

    // The parts of a gesture are separate, so that a test can look at the bank while the button is
    // still down.
    void press (juce::Point<float> p, juce::ModifierKeys b = juce::ModifierKeys::leftButtonModifier) { window->mouse->press (window->canvasPoint (p.x, p.y), b); }
    void drag (juce::Point<float> p) { window->mouse->drag (window->canvasPoint (p.x, p.y)); }
    void release (juce::Point<float> p) { window->mouse->release (window->canvasPoint (p.x, p.y)); }
    void click (juce::Point<float> p, juce::ModifierKeys b = juce::ModifierKeys::leftButtonModifier)
    {
        press (p, b);
        release (p);
    }

    /** The bank with some values changed, for comparing whole banks. */
    std::vector<float> expectedBank (std::initializer_list<std::pair<int, float>> changes)
    {
        // Copied from the bank as it stands at the call, so this has to run before the edit whose
        // result is compared.
        auto values = window->bankSnapshot();

        for (auto [index, value] : changes)
            values[(size_t) index] = value;

        return values;
    }

    // Declared before the window, so that it exists when the editor is built and is destroyed
    // after it.
    TemporaryHome home;
    std::unique_ptr<WindowedEditor> window = std::make_unique<WindowedEditor>();
};

TEST_F (CanvasTest, AClickTogglesOnlyThatStepWithEitherButton)
{
    const auto gate = korvalith::gateIndex (1, 3);
    auto expected = expectedBank ({ { gate, 0.0f } });

    click (stepPoint (1, 3)); // step 4 of pattern 2: (80 + 22 * 3 + 5, 12 + 37 + 5)
    EXPECT_EQ (window->bankSnapshot(), expected);

    click (stepPoint (1, 3), juce::ModifierKeys::rightButtonModifier);
    expected[(size_t) gate] = 1.0f;
    EXPECT_EQ (window->bankSnapshot(), expected);
}

TEST_F (CanvasTest, DraggingPaintsThePressedRowOnlyWithTheNewValue)
{
    // Steps 3, 4 and 6 are off and 5 stays on. Painting "on" over this mix leaves the four of them
    // on, whereas toggling under the drag would switch 5 off.
    for (int s : { 3, 4, 6 })
        window->setGate (1, s, 0.0f);

    auto expected = window->bankSnapshot();

    press (stepPoint (1, 3)); // off, so the press paints "on"
    for (int s = 4; s <= 9; ++s)
        drag (stepPoint (1, s));

    // Down into other rows: the press's row keeps being edited.
    drag (stepPoint (4, 10));
    drag (stepPoint (7, 11));
    drag ({ 70.0f, 100.0f });  // left of the step area: nothing
    drag ({ 800.0f, 100.0f }); // right of it: nothing
    release ({ 800.0f, 100.0f });

    for (int s = 3; s <= 11; ++s)
        expected[(size_t) korvalith::gateIndex (1, s)] = 1.0f;

    EXPECT_EQ (window->bankSnapshot(), expected);

    // A drag that starts on an "on" step paints "off", also over steps that are off already.
    window->setGate (2, 1, 0.0f);
    // Step 0 is on, so the press paints 0; step 1 is off already, and toggling would have switched
    // it on.
    press (stepPoint (2, 0));
    drag (stepPoint (2, 1));
    drag (stepPoint (2, 2));
    release (stepPoint (2, 2));

    for (int s = 0; s <= 2; ++s)
        EXPECT_EQ (window->gate (2, s), 0.0f) << s;
    EXPECT_EQ (window->gate (2, 3), 1.0f);
}

// The length is the index of the step under the pointer plus one: stripPoint (0, 5) has x = 195,
// (195 - 80) / 22 gives step 5 and so length 6.
TEST_F (CanvasTest, TheLengthStripSetsLengthsFromOneToThirtyTwo)
{
    press (stripPoint (0, 5));
    EXPECT_EQ (window->length (0), 6.0f);

    drag (stripPoint (0, 0));
    EXPECT_EQ (window->length (0), 1.0f);

    drag ({ 60.0f, 5.0f }); // left of step 0: no length 0
    EXPECT_EQ (window->length (0), 1.0f);

    drag (stripPoint (5, 19)); // the vertical position plays no role while dragging
    EXPECT_EQ (window->length (0), 20.0f);

    drag ({ 790.0f, 5.0f }); // past the right end keeps the last length
    EXPECT_EQ (window->length (0), 20.0f);

    drag (stripPoint (0, 31));
    EXPECT_EQ (window->length (0), 32.0f);
    release (stripPoint (0, 31));

    // After the release moving changes nothing; only row 0 was touched.
    drag (stripPoint (0, 3));
    for (int p = 1; p < korvalith::kNumPatterns; ++p)
        EXPECT_EQ (window->length (p), 32.0f);
}

TEST_F (CanvasTest, APressOnTheRightEdgeStartsADragWithoutWriting)
{
    const auto before = window->bankSnapshot();

    // 784 is 80 + 22 * 32, the end of the last step: dividing gives index 32, one past the last
    // step, so the press has to start the drag without storing a length of 33.
    press ({ 784.0f, stripPoint (3, 0).y });
    EXPECT_EQ (window->bankSnapshot(), before);
    drag (stripPoint (3, 2));
    EXPECT_EQ (window->length (3), 3.0f) << "the press started a length drag";
    release (stripPoint (3, 2));

    window->setLength (3, 32.0f);
    click ({ 784.0f, stepPoint (2, 0).y });
    EXPECT_EQ (window->bankSnapshot(), before);
}

TEST_F (CanvasTest, GapsBetweenTheZonesDoNothing)
{
    const auto before = window->bankSnapshot();

    click ({ 400.0f, 12.0f + 18.0f + 2.0f }); // below row 0's boxes, above row 1's strip
    click ({ 70.0f, 17.0f });                 // between the selectors and the steps
    click ({ 820.0f, 17.0f });                // right of the steps

    EXPECT_EQ (window->bankSnapshot(), before);
    EXPECT_EQ (window->parameterValue (kParameter_PatternNumber), 1.0f);
}

TEST_F (CanvasTest, ASelectorPressChoosesThePatternAsOneGesture)
{
    auto& parameter = *window->processor->parameters.getParameter (kParameter_PatternNumber);
    ParameterEvents events (parameter);
    CanvasEvents canvasEvents;
    window->ui().getCanvas().addListener (&canvasEvents);

    press ({ 46.0f, 12.0f + 37.0f * 4.0f + 9.0f });
    EXPECT_EQ (window->parameterValue (kParameter_PatternNumber), 5.0f);
    EXPECT_EQ (events.gestures, std::vector<bool> { true });
    EXPECT_EQ (canvasEvents.calls, 1);
    release ({ 46.0f, 12.0f + 37.0f * 4.0f + 9.0f });
    EXPECT_EQ (events.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (events.values.size(), 1u);
    EXPECT_EQ (canvasEvents.calls, 2);

    // The pattern that is already chosen: a gesture and no value change.
    events.values.clear();
    events.gestures.clear();
    click ({ 46.0f, 12.0f + 37.0f * 4.0f + 9.0f });
    EXPECT_EQ (events.gestures, (std::vector<bool> { true, false }));
    EXPECT_TRUE (events.values.empty());

    // The selector zone reaches 10 units beside the box and 5 above and below it.
    click ({ 18.0f, 12.0f - 5.0f });
    EXPECT_EQ (window->parameterValue (kParameter_PatternNumber), 1.0f);
    // Together with the click above this tries the zone's corners: x from 18 to 58 and, for row 7,
    // down to y = 294. The next click, at x = 17, is one unit outside and leaves pattern 8 chosen.
    click ({ 58.0f, 12.0f + 37.0f * 7.0f + 23.0f });
    EXPECT_EQ (window->parameterValue (kParameter_PatternNumber), 8.0f);
    click ({ 17.0f, 12.0f + 37.0f * 2.0f });
    EXPECT_EQ (window->parameterValue (kParameter_PatternNumber), 8.0f);

    // canvasEvents is a local and goes before the fixture's window, so the canvas may not keep a
    // pointer to it.
    window->ui().getCanvas().removeListener (&canvasEvents);
}

//==============================================================================
/** The canvas drawn at twice its size. */
juce::Image snapshot (korvalith::Korvalith_Canvas& canvas)
{
    return canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 2.0f);
}

TEST_F (CanvasTest, TicksGroupTheStepsByTheDenominator)
{
    struct Case
    {
        float denominator;
        int group;
    };

    // Where several groups fit, 3 comes before 4 and 5: 12 gives 3 and so does 15. 1 and 2 are
    // divisible by none of 3, 4, 5 and 7 and give 4.
    for (const auto c : { Case { 16, 4 }, Case { 12, 3 }, Case { 15, 3 }, Case { 10, 5 }, Case { 14, 7 }, Case { 1, 4 }, Case { 32, 4 }, Case { 9, 3 }, Case { 25, 5 }, Case { 7, 7 }, Case { 2, 4 } })
    {
        window->setParameter (kParameter_SequencerRateD, c.denominator);
        const auto image = snapshot (window->ui().getCanvas());

        for (int row : { 0, 7 })
        {
            for (int s = 1; s < korvalith::kNumSteps; ++s)
            {
                // The middle of the gap before step s, at the row's vertical middle.
                const auto pixel = image.getPixelAt (2 * (79 + 22 * s), 2 * (21 + 37 * row));
                // With a group of 4 the ticks stand before steps 4, 8 and so on up to 28; the loop
                // starts at 1 because there is no gap between steps before step 0.
                const auto expectTick = s % c.group == 0;

                EXPECT_EQ (pixel.getAlpha() > 200, expectTick) << "denominator " << c.denominator << ", gap before step " << s << ", row " << row;

                if (expectTick)
                {
                    EXPECT_EQ (pixel, korvalith::Colours::light);
                }
            }
        }
    }
}

TEST_F (CanvasTest, ThePlayheadDotShowsOnlyBelowTheLength)
{
    auto& canvas = window->ui().getCanvas(); // no messages run here, so the timer leaves the playhead
    window->setParameter (kParameter_PatternNumber, 3.0f);
    window->setLength (2, 8.0f);

    auto dotAt = [&] (int step, int row)
    {
        const auto image = snapshot (canvas);
        return image.getPixelAt (2 * (80 + 22 * step + 9) + 2, 2 * (12 + 37 * row + 20) + 2);
    };

    canvas.setPlayhead (7);
    EXPECT_EQ (dotAt (7, 2), korvalith::Colours::yellow);
    EXPECT_EQ (dotAt (7, 1).getAlpha(), 0) << "only under the current pattern";

    canvas.setPlayhead (0);
    EXPECT_EQ (dotAt (0, 2), korvalith::Colours::yellow);

    // Length 8 plays steps 0 to 7, so 8 is the first playhead without a dot.
    for (int playhead : { 8, 9, 31 })
    {
        canvas.setPlayhead (playhead);
        EXPECT_EQ (dotAt (playhead, 2).getAlpha(), 0) << playhead;
    }
}

TEST_F (CanvasTest, PaintingSurvivesLengthsOutsideTheRange)
{
    auto& canvas = window->ui().getCanvas();
    // The loop below takes one value per pattern, so this needs at least kNumPatterns entries.
    // Converting NaN or 1e30 straight to int is undefined in C++, so such a length has to be
    // limited before it becomes a step count.
    const float lengths[] = { 0.0f, -5.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(), 33.0f, -1e30f, 32.5f, 1.0f };

    for (int p = 0; p < korvalith::kNumPatterns; ++p)
        window->setLength (p, lengths[p]);

    canvas.setPlayhead (1000);
    const auto image = snapshot (canvas);
    EXPECT_TRUE (image.isValid());

    // A length of 1e30 plays (and is drawn) as 32: the end marker sits above step 32.
    EXPECT_GT (image.getPixelAt (2 * (80 + 22 * 31 + 3 - 15 + 22) + 1, 2 * (12 + 37 * 2 - 6)).getAlpha(), 0);
}

//==============================================================================
class ScaledCanvasTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { TERVIX_SKIP_WITHOUT_DISPLAY(); }
};

TEST_P (ScaledCanvasTest, HitsAreInUnscaledUnits)
{
    TemporaryHome home;
    home.storeScaleText (GetParam());
    // The editor takes its scale from the settings when it opens, so the text has to be stored
    // first.
    WindowedEditor window;
    ASSERT_EQ (window.scale(), juce::String (GetParam()).getFloatValue());

    window.mouse->click (window.canvasPoint (85.0f, 17.0f)); // step 1 of pattern 1
    EXPECT_EQ (window.gate (0, 0), 0.0f);
    EXPECT_EQ (window.gate (0, 1), 1.0f);

    // (783 - 80) / 22 is 31.95, so this is still step index 31, one unit short of the edge at 784.
    window.mouse->click (window.canvasPoint (783.0f, 12.0f + 37.0f * 7.0f + 17.0f)); // step 32 of pattern 8
    EXPECT_EQ (window.gate (7, 31), 0.0f);

    window.mouse->click (window.canvasPoint (30.0f, 12.0f + 37.0f * 6.0f + 3.0f));
    EXPECT_EQ (window.parameterValue (kParameter_PatternNumber), 7.0f);
}

INSTANTIATE_TEST_SUITE_P (Scales, ScaledCanvasTest, ::testing::Values ("0.8", "2.0"));
} // namespace
