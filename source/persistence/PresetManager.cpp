#include "PresetManager.h"

#include "DocumentText.h"
#include "FactoryPresetFolder.h"
#include "PatternDocument.h"
#include "core/ProductConstants.h"

namespace korvalith
{
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterState) :
    parameters (parameterState),
    currentPresetPath (kDefaultPresetPath)
{
}

PresetManager::~PresetManager() = default;

//==============================================================================
juce::String PresetManager::getCurrentPresetPath() const
{
    const juce::ScopedLock lock (pathLock);
    return currentPresetPath;
}

void PresetManager::setCurrentPresetPath (const juce::String& newPath)
{
    {
        const juce::ScopedLock lock (pathLock);
        currentPresetPath = newPath;
    }

    sendChangeMessage();
}

juce::String PresetManager::getCurrentPresetName() const
{
    return juce::File (getCurrentPresetPath()).getFileNameWithoutExtension();
}

//==============================================================================
juce::File PresetManager::getCurrentPresetFile() const
{
    return resolveFactoryPreset (juce::File (getCurrentPresetPath()), juce::File (kProductPresetPath), systemPresetRoot);
}

juce::File PresetManager::getDefaultPresetFile() const
{
    return resolveFactoryPreset (juce::File (kDefaultPresetPath), juce::File (kProductPresetPath), systemPresetRoot);
}

juce::Array<juce::File> PresetManager::getPresetList() const
{
    const auto folder = getCurrentPresetFile().getParentDirectory();

    if (! folder.isDirectory())
        return {};

    // The framework's matching ignores letter case on this platform; a preset's extension is
    // ".kv" exactly.
    auto presets = folder.findChildFiles (juce::File::findFiles, false, kPresetExtension);
    presets.removeIf ([] (const juce::File& file)
                      { return ! file.getFileName().matchesWildcard (kPresetExtension, false); });
    return presets;
}

void PresetManager::loadPreset (juce::File presetFile)
{
    const auto preset = parsePresetFile (presetFile);

    if (preset == nullptr)
        return;

    if (preset->getTagName() != kManufacturer
        || preset->getStringAttribute (kProductAttribute) != kProductName)
    {
        showAlertForPreset (presetFile.getFileNameWithoutExtension());
        return;
    }

    // A file without parameters still brings its patterns, but does not become the current
    // preset.
    const auto* parameterTree = findParameterTree (*preset);

    if (parameterTree != nullptr)
    {
        applyParameterTree (*parameterTree, parameters);
        setCurrentPresetPath (presetFile.getFullPathName());
    }

    if (const auto* sequencer = findSequencer (*preset))
        applySequencer (*sequencer, bank);
}

//==============================================================================
juce::String PresetManager::getIncompatiblePresetTitle()
{
    return kManufacturer + " " + kProductName;
}

juce::String PresetManager::getIncompatiblePresetMessage (const juce::String& presetName)
{
    return juce::String ("Unable to read data from preset ") + "\"" + presetName + "\""
        + ": incompatible format. Please remove this file from the preset folder.";
}

void PresetManager::showAlertForPreset (juce::String presetName)
{
    const auto title = getIncompatiblePresetTitle();
    const auto message = getIncompatiblePresetMessage (presetName);

    if (alertPresenter != nullptr)
    {
        alertPresenter (title, message);
        return;
    }

    juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, nullptr, nullptr);
}
} // namespace korvalith
