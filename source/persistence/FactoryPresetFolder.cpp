/*
 * Translates preset paths between the user's tree and the system-wide one, building new paths
 * without creating or moving anything.
 */
#include "FactoryPresetFolder.h"

namespace korvalith
{
namespace
{
    const char* const factoryFolderName = "Factory";
}

juce::File resolveFactoryPreset (const juce::File& preset, const juce::File& userPresetRoot, const juce::File& systemPresetRoot)
{
    const auto userFactory = userPresetRoot.getChildFile (factoryFolderName);
    const auto systemFactory = systemPresetRoot.getChildFile (factoryFolderName);

    // Folders are checked, not the preset itself, so an existing user factory folder wins even
    // when it lacks this file.
    if (preset.isAChildOf (userFactory) && ! userFactory.isDirectory() && systemFactory.isDirectory())
        return systemFactory.getChildFile (preset.getRelativePathFrom (userFactory));

    return preset;
}

juce::File userCounterpartOf (const juce::File& preset, const juce::File& userPresetRoot, const juce::File& systemPresetRoot)
{
    if (preset.isAChildOf (systemPresetRoot))
        return userPresetRoot.getChildFile (preset.getRelativePathFrom (systemPresetRoot));

    return preset;
}
} // namespace korvalith
