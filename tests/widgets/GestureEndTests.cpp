// A widget that is destroyed, hidden or taken off its window in the middle of a gesture ends
// the gesture: every begin the host hears is closed by exactly one end.

#include "WidgetTestSupport.h"

#include "support/TestDisplay.h"
#include "widgets/Korvalith_DotSwitch.h"
#include "widgets/Korvalith_RatioSelector.h"
#include "widgets/Korvalith_Slider.h"

#include <functional>
#include <memory>
#include <ostream>

namespace
{
using namespace widgettest;
using namespace korvalith;

struct GestureWidget
{
    const char* name;
    // The factory takes the state as an argument because the table is built before any fixture
    // exists; each test passes in its own processor's state.
    std::function<std::unique_ptr<juce::Component> (juce::AudioProcessorValueTreeState&)> make;
};

const GestureWidget gestureWidgets[] = {
    { "slider", [] (auto& state)
      { return std::make_unique<Korvalith_Slider> (state, kParameter_SequencerSwing); } },
    { "ratio selector", [] (auto& state)
      { return std::make_unique<Korvalith_RatioSelector> (state, kParameter_SequencerRateN, kParameter_SequencerRateD); } },
    { "dot switch", [] (auto& state)
      { return std::make_unique<Korvalith_DotSwitch> (state, kParameter_GateTie); } },
};

// GoogleTest finds this overload by argument-dependent lookup and prints the widget's name in
// failure messages instead of its raw bytes.
void PrintTo (const GestureWidget& widget, std::ostream* out) { *out << widget.name; }

/** Presses the widget and drags it upwards and to the right, leaving the press open. */
void pressAndDrag (juce::Component& widget)
{
    // The size comes first because positions only mean something inside real bounds. The drag runs
    // 40 pixels right and 50 up, so it edits both the slider, which follows x, and the ratio
    // selector, which follows y.
    widget.setSize (122, 20);
    widget.mouseDown (mouseAt (widget, 20.0f, 10.0f));
    widget.mouseDrag (mouseAt (widget, 60.0f, -40.0f));
}

class GestureEnd : public ::testing::TestWithParam<GestureWidget>
{
protected:
    // The recorder is built from the processor, so it must be declared after it; it is then also
    // destroyed first.
    ParameterProcessor processor;
    HostRecorder host { processor };
};
} // namespace

TEST_P (GestureEnd, ADestroyedWidgetEndsItsOpenGesture)
{
    auto widget = GetParam().make (processor.state);
    pressAndDrag (*widget);
    ASSERT_EQ (host.count (HostRecorder::Kind::begin), 1u);
    EXPECT_EQ (host.count (HostRecorder::Kind::end), 0u);

    // No mouseUp was sent, so the one end expected below can only come from the destruction.
    widget.reset();
    EXPECT_EQ (host.count (HostRecorder::Kind::end), 1u);
}

TEST_P (GestureEnd, AWidgetTakenOffItsWindowOrHiddenEndsItOnceAndTheLateReleaseSendsNothing)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();

    for (const auto hide : { false, true })
    {
        SCOPED_TRACE (hide ? "hidden" : "taken off");
        host.clear();
        juce::Component window;
        window.setSize (200, 40);
        window.addToDesktop (0);
        window.setVisible (true);
        auto widget = GetParam().make (processor.state);
        window.addAndMakeVisible (*widget);
        // Hiding or removing is only a change for a widget that is really on screen, so the test
        // stops here if it is not.
        ASSERT_TRUE (widget->isShowing());

        pressAndDrag (*widget);
        ASSERT_EQ (host.count (HostRecorder::Kind::begin), 1u);

        if (hide)
            widget->setVisible (false);
        else
            window.removeChildComponent (widget.get());

        EXPECT_EQ (host.count (HostRecorder::Kind::end), 1u);

        // The gesture is already closed by now. Neither this late release nor the destruction
        // after it may add a second end, so the count must stay at 1.
        widget->mouseUp (mouseAt (*widget, 60.0f, -40.0f));
        widget.reset();
        EXPECT_EQ (host.count (HostRecorder::Kind::end), 1u);
    }
}

// GoogleTest allows no spaces in a test name, so "ratio selector" becomes "ratioselector".
INSTANTIATE_TEST_SUITE_P (Widgets, GestureEnd, ::testing::ValuesIn (gestureWidgets), [] (const auto& test)
                          { return juce::String (test.param.name).removeCharacters (" ").toStdString(); });
