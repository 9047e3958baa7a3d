/*
 * Drives four small controls by calling their mouse handlers directly, then checks the parameter,
 * the events the host hears or the pixels they paint. The dot switch is bound to a real parameter,
 * so its fixture pairs a processor with a recorder; the menu, shape and text buttons stand alone
 * and are built inside the tests. Pixel checks paint one role red and the other blue, so a wrong
 * choice of colour shows as well as a wrong shape. Text layout is judged from the rows that each
 * image column spans, not from exact glyph pixels.
 */
#include "WidgetTestSupport.h"
#include "core/ExactlyEqual.h"

#include "widgets/Korvalith_Colours.h"
#include "widgets/Korvalith_DotSwitch.h"
#include "widgets/Korvalith_Fonts.h"
#include "widgets/Korvalith_MenuButton.h"
#include "widgets/Korvalith_ShapeButton.h"
#include "widgets/Korvalith_TextButton.h"

namespace
{
using namespace widgettest;
using korvalith::Korvalith_DotSwitch;
using korvalith::Korvalith_MenuButton;
using korvalith::Korvalith_ShapeButton;
using korvalith::Korvalith_TextButton;
using korvalith::kParameter_GateTie;

// Members are built in declaration order: host listens to processor, and toggle takes its state.
// Destruction runs the other way, so the recorder can still unregister from a living processor.
struct DotSwitchTest : public ::testing::Test
{
    DotSwitchTest()
    {
        toggle.setSize (35, 20);
        toggle.setColour (Korvalith_DotSwitch::litColourId, testRed);
        toggle.setColour (Korvalith_DotSwitch::unlitColourId, testBlue);
        // Drops whatever was recorded while the switch was being built, so a test's script starts
        // empty.
        host.clear();
    }

    // The parameter is a float; anything but exactly 0 counts as on.
    bool tie() { return ! korvalith::exactlyEqual (processor.valueOf (kParameter_GateTie), 0.0f); }

    ParameterProcessor processor;
    HostRecorder host { processor };
    Korvalith_DotSwitch toggle { processor.state, kParameter_GateTie };
};

TEST_F (DotSwitchTest, DefaultsAndTheParameterAtOnce)
{
    // A second switch on the same parameter still has its default colours, since the fixture
    // recoloured only toggle.
    Korvalith_DotSwitch fresh (processor.state, kParameter_GateTie);
    EXPECT_FALSE (fresh.getIsOn());
    // Raw numbers pin the colour ids themselves: renumbering the enum fails here, while code that
    // uses the named ids would still compile.
    EXPECT_EQ (fresh.findColour (0x2000800), korvalith::Colours::grey);
    EXPECT_EQ (fresh.findColour (0x2000801), korvalith::Colours::white);

    processor.setFromHost (kParameter_GateTie, 1.0f);
    // Built after the change, so it has to pick up the parameter's value on construction rather
    // than wait for a notification.
    Korvalith_DotSwitch afterwards (processor.state, kParameter_GateTie);
    EXPECT_TRUE (afterwards.getIsOn());
}

TEST_F (DotSwitchTest, APressAnywhereTogglesAsOneGesture)
{
    struct Counter : public Korvalith_DotSwitch::Listener
    {
        void dotSwitchChanged (Korvalith_DotSwitch*) override { ++calls; }
        int calls = 0;
    } counter;
    // counter is local while toggle belongs to the fixture, so it must be removed again before the
    // test ends.
    toggle.addListener (&counter);

    // Two opposite corners of the 35 x 20 area. The first press turns the switch on, the second
    // turns it off.
    for (const auto& [x, y] : { std::pair { 1.0f, 1.0f }, std::pair { 34.0f, 19.0f } })
    {
        // Read before the press because the expected script depends on it: from off the new value
        // is 1.000, from on it is 0.000.
        const auto before = tie();
        host.clear();

        toggle.mouseDown (mouseAt (toggle, x, y));
        EXPECT_NE (tie(), before);
        EXPECT_EQ (toggle.getIsOn(), tie()); // the parameter reported back at once
        toggle.mouseUp (mouseAt (toggle, x, y));

        EXPECT_EQ (host.script (kParameter_GateTie), (Script { "B", before ? "0.000" : "1.000", "E" }));
    }

    // Two presses give four calls, an average of two notifications per press, although the value
    // changes once each time.
    EXPECT_EQ (counter.calls, 4);
    toggle.removeListener (&counter);
}

TEST_F (DotSwitchTest, ADoubleClickTogglesTwice)
{
    // The click count goes 1, then 2, as in a real double click. The second press must toggle as
    // well, so the pair ends where it began, with two complete gestures.
    toggle.mouseDown (mouseAt (toggle, 10.0f, 10.0f, {}, 1));
    toggle.mouseUp (mouseAt (toggle, 10.0f, 10.0f, {}, 1));
    toggle.mouseDown (mouseAt (toggle, 10.0f, 10.0f, {}, 2));
    toggle.mouseUp (mouseAt (toggle, 10.0f, 10.0f, {}, 2));

    EXPECT_FALSE (tie());
    EXPECT_EQ (host.script (kParameter_GateTie), (Script { "B", "1.000", "E", "B", "0.000", "E" }));
}

TEST_F (DotSwitchTest, TheLitPartFollowsTheParameter)
{
    // At 35 x 20 the bars span x 0..7.75, 8.75..16.5 and 20.5..35, rows 8 to 11.
    const int shortBar1 = 4, shortBar2 = 12, longBar = 27, gap = 18;

    // Off is drawn again after on, so a repaint that works in one direction only would fail.
    for (const auto on : { false, true, false })
    {
        processor.setFromHost (kParameter_GateTie, on ? 1.0f : 0.0f);
        const auto image = render (toggle);
        // The bars swap roles: off lights the two short ones, on lights the long one.
        const auto shortColour = on ? testBlue : testRed;
        const auto longColour = on ? testRed : testBlue;

        // The first and last row of the bars; rows 7 and 12, checked below, are the nearest ones
        // that must stay empty.
        for (const auto row : { 8, 11 })
        {
            EXPECT_TRUE (isColour (image, shortBar1, row, shortColour)) << on;
            EXPECT_TRUE (isColour (image, shortBar2, row, shortColour)) << on;
            EXPECT_TRUE (isColour (image, longBar, row, longColour)) << on;
            EXPECT_TRUE (isColour (image, 31, row, longColour)) << on;
            EXPECT_TRUE (isClear (image, gap, row)) << on;
        }

        EXPECT_TRUE (isClear (image, shortBar1, 7));
        EXPECT_TRUE (isClear (image, longBar, 12));

        // The one-pixel gap between the short bars: only the edges' anti-aliasing touches it.
        EXPECT_LT (image.getPixelAt (8, 10).getAlpha(), 128);
    }
}

//==============================================================================
TEST (MenuButton, EveryPressTogglesBetweenDotsAndCross)
{
    Korvalith_MenuButton button;
    button.setSize (35, 20);
    EXPECT_FALSE (button.isOpen());
    EXPECT_EQ (button.findColour (0x2000800), korvalith::Colours::grey);
    EXPECT_EQ (button.findColour (0x2000801), korvalith::Colours::white);
    button.setColour (Korvalith_MenuButton::glyphColourId, testRed);
    button.setColour (Korvalith_MenuButton::backgroundColourId, testBlue);

    // Centre (17.5, 10): dots from x 11.5, 16.5 and 21.5 on rows 9 to 12; the cross reaches
    // from (13.5, 6) to (21.5, 14).
    const juce::Rectangle<int> leftDot { 12, 9, 2, 3 }, rightDot { 22, 9, 2, 3 };
    // The corner areas share no pixel with the dot areas, so one glyph can be tested for presence
    // and the other for absence.
    const juce::Rectangle<int> crossTopLeft { 13, 5, 3, 3 }, crossBottomRight { 19, 12, 3, 3 };

    // Each pass renders before it presses, so the four pictures show closed, open, closed, open.
    for (int press = 0; press < 4; ++press)
    {
        const auto image = render (button);

        if (button.isOpen())
        {
            EXPECT_EQ (alphaIn (image, leftDot) + alphaIn (image, rightDot), 0) << press;
            // Passing 255 over 9 pixels takes more than one full pixel of ink, a low bar that
            // suits a thin, soft-edged diagonal.
            EXPECT_GT (alphaIn (image, crossTopLeft), 255) << press;
            EXPECT_GT (alphaIn (image, crossBottomRight), 255) << press;
        }
        else
        {
            // The area holds 2 x 3 pixels, at most 6 x 255 = 1530. Passing 800 needs more than
            // half of that, with room for soft edges.
            EXPECT_GT (alphaIn (image, leftDot), 4 * 200) << press;
            EXPECT_GT (alphaIn (image, rightDot), 4 * 200) << press;
            EXPECT_EQ (alphaIn (image, crossTopLeft) + alphaIn (image, crossBottomRight), 0) << press;
        }

        // Neither state may paint with the background colour: testRed and clear pixels both have
        // blue 0. ASSERT ends the test at the first bad pixel instead of reporting up to 700 of
        // them.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getBlue(), 0);

        // The state from before this pass's press: closed at 0, open at 1. The press flips it, so
        // the parity is reversed below.
        EXPECT_EQ (button.isOpen(), press % 2 == 1);
        button.mouseDown (mouseAt (button, 3.0f, 3.0f));
        button.mouseUp (mouseAt (button, 3.0f, 3.0f)); // the release changes nothing
        EXPECT_EQ (button.isOpen(), press % 2 == 0);
    }
}

//==============================================================================
/** Records the clicks a push button sends to its listeners. */
struct ClickRecorder : public juce::Button::Listener
{
    // Keeps the pointers in call order, so a test can check which button fired and how often. The
    // buttons are not owned.
    void buttonClicked (juce::Button* b) override { clicked.push_back (b); }
    std::vector<juce::Button*> clicked;
};

// Shared by the shape and text buttons. The click is delivered inside mouseDown, so no message
// loop has to run between the press and the check.
template <typename ButtonType>
void expectFiresOnMouseDown (ButtonType& button)
{
    button.setSize (20, 20);
    // juce::Button enters its down state only while visible and enabled, and a new component
    // starts out invisible.
    button.setVisible (true);

    ClickRecorder recorder;
    button.addListener (&recorder);

    // Component declares the mouse callbacks public, while juce::Button overrides them as
    // protected, so the calls go through the base reference.
    juce::Component& component = button;
    component.mouseDown (mouseAt (button, 10.0f, 10.0f));
    EXPECT_EQ (recorder.clicked, (std::vector<juce::Button*> { &button }));
    EXPECT_TRUE (button.isDown());

    component.mouseUp (mouseAt (button, 10.0f, 10.0f));
    // Still one entry: the release ends the down state without a second click.
    EXPECT_EQ (recorder.clicked.size(), 1u);
    EXPECT_FALSE (button.isDown());

    // recorder dies with this function, but button belongs to the caller and lives on.
    button.removeListener (&recorder);
}

TEST (PushButtons, FireTheirListenersOnMouseDownAndNotOnRelease)
{
    Korvalith_ShapeButton shape;
    EXPECT_EQ (shape.getName(), "Shape");
    EXPECT_TRUE (shape.getTriggeredOnMouseDown());
    expectFiresOnMouseDown (shape);

    Korvalith_ShapeButton unknownShape;
    // A number that draws no glyph, as a later test checks, must still leave the button clickable.
    unknownShape.setShape (9);
    expectFiresOnMouseDown (unknownShape);

    Korvalith_TextButton text;
    EXPECT_EQ (text.getName(), "Text");
    EXPECT_TRUE (text.getTriggeredOnMouseDown());
    EXPECT_TRUE (text.getText().isEmpty());
    expectFiresOnMouseDown (text);
}

TEST (PushButtons, DefaultColours)
{
    // Both button types use the same two id numbers, written out here so that a change to either
    // enum fails.
    Korvalith_ShapeButton shape;
    EXPECT_EQ (shape.findColour (0x2000100).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (shape.findColour (0x2000101).getARGB(), 0xFF808080u);
    EXPECT_EQ (shape.getShape(), 0);

    Korvalith_TextButton text;
    EXPECT_EQ (text.findColour (0x2000100), korvalith::Colours::white);
    EXPECT_EQ (text.findColour (0x2000101), korvalith::Colours::grey);
}

// Sample points for one glyph. A lit point must lie wholly inside the stroke, since isColour wants
// full opacity; a clear point must lie beyond the soft edge, since isClear wants alpha 0. Changing
// a glyph or the button size means picking new points.
struct GlyphCase
{
    int shape;
    std::vector<juce::Point<int>> lit;
    std::vector<juce::Point<int>> clear;
};

TEST (ShapeButton, DrawsEachGlyphInThePressedOrNormalColour)
{
    // Pixels inside and outside each glyph's 2-pixel stroke in a 20 x 20 button.
    const std::vector<GlyphCase> cases {
        { 0, { { 7, 10 }, { 10, 6 } }, { { 12, 12 }, { 3, 3 } } },
        { 1, { { 10, 13 }, { 13, 10 } }, { { 8, 8 }, { 17, 17 } } },
        { 2, { { 8, 10 }, { 9, 8 }, { 10, 12 } }, { { 12, 10 }, { 5, 10 } } },
        { 3, { { 11, 9 }, { 9, 7 }, { 9, 12 } }, { { 7, 10 }, { 14, 10 } } },
        { 4, { { 7, 12 }, { 5, 9 }, { 11, 9 } }, { { 11, 13 }, { 5, 6 } } },
        { 5, { { 4, 10 }, { 10, 5 }, { 15, 10 }, { 10, 13 } }, { { 10, 10 }, { 2, 2 } } },
        { 6, { { 8, 8 }, { 14, 11 }, { 9, 14 }, { 6, 6 } }, { { 10, 11 }, { 3, 15 }, { 13, 5 } } },
        { 7, { { 11, 8 }, { 5, 11 }, { 10, 14 }, { 13, 6 } }, { { 9, 11 }, { 16, 15 }, { 6, 5 } } },
    };

    for (const auto& c : cases)
    {
        // A new button per glyph, so no state carries over from the one before.
        Korvalith_ShapeButton button;
        button.setSize (20, 20);
        button.setVisible (true);
        button.setColour (Korvalith_ShapeButton::normalColourId, testRed);
        button.setColour (Korvalith_ShapeButton::pressedColourId, testBlue);
        button.setShape (c.shape);

        juce::Component& component = button;
        // Three pictures around one press. The middle one must be rendered before mouseUp, because
        // the pressed colour lasts only while the button is down.
        const auto normal = render (button);
        component.mouseDown (mouseAt (button, 10.0f, 10.0f));
        const auto pressed = render (button);
        component.mouseUp (mouseAt (button, 10.0f, 10.0f));
        const auto released = render (button);

        for (const auto& p : c.lit)
        {
            EXPECT_TRUE (isColour (normal, p.x, p.y, testRed)) << c.shape << " at " << p.x << ", " << p.y;
            EXPECT_TRUE (isColour (pressed, p.x, p.y, testBlue)) << c.shape << " at " << p.x << ", " << p.y;
            EXPECT_TRUE (isColour (released, p.x, p.y, testRed)) << c.shape << " at " << p.x << ", " << p.y;
        }

        for (const auto& p : c.clear)
            EXPECT_TRUE (isClear (normal, p.x, p.y)) << c.shape << " at " << p.x << ", " << p.y;
    }
}

TEST (ShapeButton, ADisabledButtonDrawsItsGlyphInThePressedColour)
{
    Korvalith_ShapeButton button;
    button.setSize (20, 20);
    button.setVisible (true);
    button.setColour (Korvalith_ShapeButton::normalColourId, testRed);
    button.setColour (Korvalith_ShapeButton::pressedColourId, testBlue);
    button.setShape (Korvalith_ShapeButton::undoArrow);
    // No mouse event is sent in this test, so the change of colour can come only from the enabled
    // flag.
    button.setEnabled (false);
    EXPECT_TRUE (isColour (render (button), 8, 8, testBlue));
    button.setEnabled (true);
    EXPECT_TRUE (isColour (render (button), 8, 8, testRed));
}

TEST (ShapeButton, NumbersOutsideTheTableDrawNothing)
{
    for (const auto shape : { -1, 9, 42 })
    {
        Korvalith_ShapeButton button;
        button.setSize (20, 20);
        button.setShape (shape);
        // The number is kept as given, neither clamped nor replaced; it just paints nothing.
        EXPECT_EQ (button.getShape(), shape);
        EXPECT_EQ (alphaIn (render (button), { 0, 0, 20, 20 }), 0) << shape;
    }
}

//==============================================================================
/** The columns that hold any drawn pixel, and for each the rows it spans. */
struct ColumnExtent
{
    // -1 marks a column with nothing drawn; row 0 is the top of the image.
    int top = -1, bottom = -1;
    bool lit() const { return top >= 0; }
    // Both ends count, so rows 4 to 6 give 3. An empty column gives 1 (-1 - -1 + 1), so ask lit()
    // first.
    int height() const { return bottom - top + 1; }
};

// Scans each column downwards: the first pixel over the threshold fixes top and each later one
// moves bottom, so a gap inside a letter still counts towards its height.
std::vector<ColumnExtent> columnExtents (const juce::Image& image)
{
    std::vector<ColumnExtent> columns ((size_t) image.getWidth());

    for (int x = 0; x < image.getWidth(); ++x)
    {
        for (int y = 0; y < image.getHeight(); ++y)
        {
            // Fainter pixels are taken for soft edges; counting them could widen the glyphs and
            // join neighbouring dots.
            if (image.getPixelAt (x, y).getAlpha() > 64)
            {
                auto& c = columns[(size_t) x];
                if (c.top < 0)
                    c.top = y;
                c.bottom = y;
            }
        }
    }

    return columns;
}

TEST (TextButton, CentresTheTextAndShortensItWithAnEllipsis)
{
    Korvalith_TextButton button;
    button.setSize (120, 20);
    button.setColour (Korvalith_TextButton::normalColourId, testRed);

    // A short text sits in the middle.
    button.setText ("HIT");
    {
        const auto columns = columnExtents (render (button));
        int first = -1, last = -1;

        for (int x = 0; x < (int) columns.size(); ++x)
            if (columns[(size_t) x].lit())
                last = x, first = first < 0 ? x : first;

        ASSERT_GE (first, 0);
        // Column last ends at last + 1, hence the added 1: columns 50 to 69 are centred on 60, the
        // middle of the 120-pixel button.
        EXPECT_NEAR ((first + last + 1) / 2.0, 60.0, 2.0);
    }

    // A text far too long ends in three dots: from the right, three short marks come before
    // the first full-height letter.
    button.setText ("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");
    const auto columns = columnExtents (render (button));
    // Empty columns count as 0 here, not as the 1 that height() would return for them.
    const auto letterHeight = [&]
    {
        int h = 0;
        for (const auto& c : columns)
            h = std::max (h, c.lit() ? c.height() : 0);
        return h;
    }();
    // Letters must stand clear of the 3-row limit used for dots. This also guarantees that the
    // scan below meets a taller column, so x stays a valid index.
    ASSERT_GE (letterHeight, 6);

    int dots = 0;
    bool inDot = false;
    int x = (int) columns.size() - 1;

    // Walks left over blank columns and marks of up to 3 rows, and stops on the first taller
    // column, the right side of the last letter.
    for (; x >= 0 && (! columns[(size_t) x].lit() || columns[(size_t) x].height() <= 3); --x)
    {
        const auto lit = columns[(size_t) x].lit();
        // Counts only the step from blank to lit, so a dot two columns wide adds 1, not 2.
        dots += (lit && ! inDot) ? 1 : 0;
        inDot = lit;
    }

    EXPECT_EQ (dots, 3);
    EXPECT_GT (x, 60) << "the letters fill the button up to the dots";
    // The dots need room to the right of the last letter, so it cannot reach column 119, the last
    // one.
    EXPECT_LT (x, 119);

    // The dots sit on the letters' baseline.
    for (int i = x + 1; i < (int) columns.size(); ++i)
    {
        if (columns[(size_t) i].lit())
        {
            // Compares the lowest lit rows, with one row of slack for rounding.
            EXPECT_NEAR (columns[(size_t) i].bottom, columns[(size_t) x].bottom, 1);
        }
    }

    // And the whole text is in the title font: a capital is as tall as the font's cap height.
    const auto title = korvalith::Fonts::title;
    // An upper bound: letters rise no higher than the ascent, and ceil plus one row allows for
    // partly covered rows. An ascent of 12.4 would allow 14 rows.
    EXPECT_LE (letterHeight, (int) std::ceil (title.getAscent()) + 1);
}
} // namespace
