/*
 * Stores numeric preferences in a per-user JUCE properties file; reads and writes both fetch the
 * settings object first and give up when it is missing or its file is invalid.
 */
#include "PreferenceManager.h"

namespace korvalith
{
PreferenceManager::PreferenceManager (juce::String manufacturer, juce::String product) :
    manufacturerName (std::move (manufacturer)),
    productName (std::move (product))
{
    // Passes the members because the constructor's parameters have already been moved from.
    applicationProperties.setStorageParameters (preferenceFileOptions (manufacturerName, productName));
}

void PreferenceManager::setPreference (juce::String key, double value)
{
    auto* settings = applicationProperties.getUserSettings();

    if (settings == nullptr || ! settings->isValidFile())
        return;

    settings->setValue (key, value);
    // Writes now instead of waiting out the 3000 ms delay set in the options.
    settings->saveIfNeeded();
}

double PreferenceManager::getPreference (juce::String key, double defaultValue)
{
    auto* settings = applicationProperties.getUserSettings();

    if (settings == nullptr || ! settings->isValidFile())
        return defaultValue;

    return settings->getDoubleValue (key, defaultValue);
}

juce::ApplicationProperties& PreferenceManager::getApplicationProperties() noexcept
{
    return applicationProperties;
}
} // namespace korvalith
