#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace korvalith
{
/** The per-user settings file shared by every instance of the plug-in. */
class PreferenceManager
{
public:
    PreferenceManager (juce::String manufacturer, juce::String product);

    /** Stores a value and writes the file at once; does nothing when the file is damaged. */
    void setPreference (juce::String key, double value);

    /** Reads a value: user file, then the all-users file, then the default. */
    double getPreference (juce::String key, double defaultValue);

private:
    juce::String manufacturerName;
    juce::String productName;
    juce::ApplicationProperties applicationProperties;
};
} // namespace korvalith
