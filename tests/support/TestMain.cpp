#include "support/TestDisplay.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

/** Every test program runs with the framework initialised, on a message thread of its own, on
    the test display when there is one.
*/
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    testsupport::useTestDisplay();

    juce::ScopedJuceInitialiser_GUI framework;
    const auto result = RUN_ALL_TESTS();
    return result;
}
