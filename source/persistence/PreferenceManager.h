#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace korvalith
{
/** The key of the editor's scale, stored by the editor and read when an editor opens. */
inline const juce::String kEditorScalePreference { "EditorScale" };

/** The key of whether the editor shows the audio over the playing pattern (1, the default) or not
    (0), stored by the editor's audio-view button and read when an editor opens.
*/
inline const juce::String kAudioViewPreference { "AudioView" };

/** Where and how the per-user settings file of a product is kept
    (~/<manufacturer>/<product>/<product>.settings on Linux).
*/
inline juce::PropertiesFile::Options preferenceFileOptions (const juce::String& manufacturer, const juce::String& product)
{
    juce::PropertiesFile::Options options;
    options.applicationName = product;
    options.filenameSuffix = ".settings";
    options.folderName = manufacturer + "/" + product + "/";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

/** The per-user settings file shared by every instance of the plug-in
    (~/Korvalith/Tervix v3/Tervix v3.settings on Linux), with the all-users file as its
    fallback. The files are opened by the first read or write, not at construction.
*/
class PreferenceManager
{
public:
    PreferenceManager (juce::String manufacturer, juce::String product);

    /** Stores a value and writes the file at once; does nothing when the file is damaged. */
    void setPreference (juce::String key, double value);

    /** Reads a value: user file, then the all-users file, then the default. */
    double getPreference (juce::String key, double defaultValue);

    /** The framework's settings object behind this store (its files open on first use). */
    juce::ApplicationProperties& getApplicationProperties() noexcept;

private:
    juce::String manufacturerName;
    juce::String productName;
    juce::ApplicationProperties applicationProperties;
};
} // namespace korvalith
