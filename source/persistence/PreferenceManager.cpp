#include "PreferenceManager.h"

namespace korvalith
{
PreferenceManager::PreferenceManager (juce::String manufacturer, juce::String product)
    : manufacturerName (std::move (manufacturer)),
      productName (std::move (product))
{
}

void PreferenceManager::setPreference (juce::String, double) {}

double PreferenceManager::getPreference (juce::String, double defaultValue)
{
    return defaultValue;
}
} // namespace korvalith
