#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

/** Every test program runs with the framework initialised, on a message thread of its own. */
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    const auto result = RUN_ALL_TESTS();
    return result;
}
