/*
 * Holds the current preset as path text and turns it into a file, a listing or a name each time
 * one is asked for. Loading runs the other way: a file is resolved, parsed and checked, then its
 * parameters, its path and its patterns are applied in that order. The path is the state shared by
 * these steps, and this code reaches it through the locked getter and setter once construction is
 * over.
 */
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
    // The returned copy is made before the lock is released, so a concurrent write cannot change
    // the text while it is being copied.
    const juce::ScopedLock lock (pathLock);
    return currentPresetPath;
}

void PresetManager::setCurrentPresetPath (const juce::String& newPath)
{
    {
        // The inner scope ends the lock before the change message is sent, so pathLock is never
        // held during the broadcast.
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
    const juce::File userRoot (kProductPresetPath);

    // The stored path is tested, not the resolved file, because a bank preset may resolve into the
    // system folder, whose listing alone would miss the user's half of the bank.
    if (isInFactoryBank (juce::File (getCurrentPresetPath()), userRoot, systemPresetRoot))
        return listFactoryBank (userRoot, systemPresetRoot);

    return listPresetFiles (getCurrentPresetFile().getParentDirectory());
}

juce::File PresetManager::getCurrentPresetInList() const
{
    const juce::File userRoot (kProductPresetPath);
    const juce::File current (getCurrentPresetPath());

    if (isInFactoryBank (current, userRoot, systemPresetRoot))
        return userCounterpartOf (current, userRoot, systemPresetRoot);

    return getCurrentPresetFile();
}

bool PresetManager::loadPreset (juce::File presetFile)
{
    const auto source = resolveFactoryPreset (presetFile, juce::File (kProductPresetPath), systemPresetRoot);
    const auto preset = parsePresetFile (source);

    if (preset == nullptr)
        return false;

    if (preset->getTagName() != kManufacturer
        || preset->getStringAttribute (kProductAttribute) != kProductName)
    {
        showAlertForPreset (presetFile.getFileNameWithoutExtension());
        return false;
    }

    // A file without parameters still brings its patterns, but does not become the current
    // preset.
    const auto* parameterTree = findParameterTree (*preset);

    if (parameterTree != nullptr)
    {
        applyParameterTree (*parameterTree, parameters);
        // A source at systemPresetRoot/Factory/A is stored as kProductPresetPath + "/Factory/A"; a
        // file outside that root keeps its full path.
        setCurrentPresetPath (source.isAChildOf (systemPresetRoot)
                                  ? kProductPresetPath + "/" + source.getRelativePathFrom (systemPresetRoot)
                                  : source.getFullPathName());
    }

    // Patterns are applied even when no parameter tree was found, so a false result does not prove
    // that the bank is unchanged.
    if (const auto* sequencer = findSequencer (*preset))
        applySequencer (*sequencer, bank);

    return parameterTree != nullptr;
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

    // The presenter runs before this call returns, whereas the native box is only queued and its
    // answer is not awaited.
    if (alertPresenter != nullptr)
    {
        alertPresenter (title, message);
        return;
    }

    juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, nullptr, nullptr);
}
} // namespace korvalith
