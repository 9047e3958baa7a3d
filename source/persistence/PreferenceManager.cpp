/*
 * Keeps numeric preferences in JUCE's application properties. Each read or write fetches the user
 * settings again and gives up if they are missing or invalid. Writes go to the user's file, while
 * reads also follow its fallback chain.
 */
#include "PreferenceManager.h"

#include "NumberText.h"

namespace korvalith
{
PreferenceManager::PreferenceManager (juce::String manufacturer, juce::String product) :
    manufacturerName (std::move (manufacturer)),
    productName (std::move (product))
{
    applicationProperties.setStorageParameters (preferenceFileOptions (manufacturerName, productName));
}

void PreferenceManager::setPreference (juce::String key, double value)
{
    auto* settings = applicationProperties.getUserSettings();

    if (settings == nullptr || ! settings->isValidFile())
        return;

    settings->setValue (key, value);
    settings->saveIfNeeded();
}

// The stored text goes through readDocumentNumber, so an overlong exponent is handled there. A key
// that exists but holds no number reads as 0, not as the default.
double PreferenceManager::getPreference (juce::String key, double defaultValue)
{
    auto* settings = applicationProperties.getUserSettings();

    if (settings == nullptr || ! settings->isValidFile())
        return defaultValue;

    // The user's file, then the files it falls back on, as the framework looks a value up.
    for (const juce::PropertySet* set = settings; set != nullptr; set = set->getFallbackPropertySet())
        if (set->containsKey (key))
            return readDocumentNumber (set->getValue (key));

    return defaultValue;
}

juce::ApplicationProperties& PreferenceManager::getApplicationProperties() noexcept
{
    return applicationProperties;
}
} // namespace korvalith
