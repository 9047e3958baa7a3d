// What an open window costs the process while nothing in it changes, and that it still paints
// and tells of the vertical blank at once when asked.

#include "support/MessagePump.h"
#include "support/TestDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
using testsupport::pumpMessages;
using testsupport::pumpUntil;

/** How often the framework's timer thread has gone to sleep so far: each time is one wake-up. */
long timerThreadSleeps()
{
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        const auto task = entry.getFile();

        if (task.getChildFile ("comm").loadFileAsString().trim() != "JUCE Timer")
            continue;

        for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
            if (line.startsWith ("voluntary_ctxt_switches:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    }

    return -1;
}

struct PaintCountingWindow : public juce::Component
{
    PaintCountingWindow()
    {
        setBounds (0, 0, 200, 100);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        ++paints;
    }

    int paints = 0;
};
} // namespace

/** A window that has painted and then had nothing to paint for half a second. */
class WindowRefresh : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TERVIX_SKIP_WITHOUT_DISPLAY();
        window = std::make_unique<PaintCountingWindow>();
        ASSERT_TRUE (pumpUntil ([&]
                                { return window->paints > 0; },
                                5000));
        pumpMessages (500);
    }

    std::unique_ptr<PaintCountingWindow> window;
};

TEST_F (WindowRefresh, AWindowWithNothingToPaintLetsTheTimerThreadSleep)
{
    const auto before = timerThreadSleeps();
    ASSERT_GE (before, 0) << "the framework's timer thread is running";
    pumpMessages (1000);
    const auto wakeUps = timerThreadSleeps() - before;

    // A vertical blank at the display's rate (100 a second on a display that reports none, as
    // Xvfb does) wakes the timer thread twice for each.
    EXPECT_LT (wakeUps, 60) << "wake-ups of the timer thread in one second with nothing to paint";

    // A repaint asked of the quiet window is still painted.
    const auto painted = window->paints;
    window->repaint();
    EXPECT_TRUE (pumpUntil ([&]
                            { return window->paints > painted; },
                            1000));
}

TEST_F (WindowRefresh, AListenerAddedToAQuietWindowHearsEveryVerticalBlank)
{
    int blanks = 0;
    const juce::VBlankAttachment attachment (window.get(), [&]
                                             { ++blanks; });
    ASSERT_TRUE (pumpUntil ([&]
                            { return blanks > 0; },
                            1000));

    // At the display's rate again (at least 60 a second), not the quiet window's ten.
    const auto first = blanks;
    pumpMessages (1000);
    EXPECT_GT (blanks - first, 30);
}
