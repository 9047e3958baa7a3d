/*
 * Presents two factory folders, the user's and the system-wide one, as a single folder addressed
 * by user paths. Listing turns system files into user paths, and resolving turns such a path back
 * into the system file when the user has none there. A listed path may therefore name no file
 * until it is resolved. Nothing is cached: the disk is asked again on each listing.
 */
#include "FactoryPresetFolder.h"

#include "core/ProductConstants.h"

namespace korvalith
{
namespace
{
    const char* const factoryFolderName = "Factory";
}

juce::File resolveFactoryPreset (const juce::File& preset, const juce::File& userPresetRoot, const juce::File& systemPresetRoot)
{
    const auto userFactory = userPresetRoot.getChildFile (factoryFolderName);

    if (! preset.isAChildOf (userFactory) || preset.existsAsFile())
        return preset;

    // Subfolders survive the move: Factory/Bass/a.kv under the user root becomes Factory/Bass/a.kv
    // under the system root.
    const auto systemFile = systemPresetRoot.getChildFile (factoryFolderName).getChildFile (preset.getRelativePathFrom (userFactory));
    return systemFile.existsAsFile() ? systemFile : preset;
}

juce::File userCounterpartOf (const juce::File& preset, const juce::File& userPresetRoot, const juce::File& systemPresetRoot)
{
    if (preset.isAChildOf (systemPresetRoot))
        return userPresetRoot.getChildFile (preset.getRelativePathFrom (systemPresetRoot));

    return preset;
}

bool isInFactoryBank (const juce::File& preset, const juce::File& userPresetRoot, const juce::File& systemPresetRoot)
{
    // Comparing the direct parent leaves out presets in subfolders of the factory folder, although
    // resolveFactoryPreset accepts those.
    return userCounterpartOf (preset, userPresetRoot, systemPresetRoot).getParentDirectory()
        == userPresetRoot.getChildFile (factoryFolderName);
}

juce::Array<juce::File> listPresetFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    // The framework's matching ignores letter case on this platform; a preset's extension is
    // ".kv" exactly.
    auto presets = folder.findChildFiles (juce::File::findFiles, false, kPresetExtension);
    presets.removeIf ([] (const juce::File& file)
                      { return ! file.getFileName().matchesWildcard (kPresetExtension, false); });
    return presets;
}

juce::Array<juce::File> listFactoryBank (const juce::File& userPresetRoot, const juce::File& systemPresetRoot)
{
    const auto userFactory = userPresetRoot.getChildFile (factoryFolderName);
    auto bank = listPresetFiles (userFactory);
    juce::StringArray names;

    for (const auto& preset : bank)
        names.add (preset.getFileName());

    // A user file hides the system file of the same name. Letter case counts, so Bass.kv and
    // bass.kv are both listed.
    for (const auto& preset : listPresetFiles (systemPresetRoot.getChildFile (factoryFolderName)))
        if (! names.contains (preset.getFileName(), false))
            bank.add (userFactory.getChildFile (preset.getFileName()));

    return bank;
}
} // namespace korvalith
