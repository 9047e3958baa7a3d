#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace korvalith::factory
{
/** One preset of the LV2 edition: its label and the plug-in's state document. */
struct Lv2Preset
{
    juce::String name;
    juce::MemoryBlock stateDocument;
};

/** The URI of one of the LV2 edition's factory presets. */
juce::String getLv2PresetURI (const juce::String& pluginURI, const juce::String& presetName);

/** Writes an LV2 preset bundle for the plug-in: a manifest listing every preset and one
    description per preset whose state holds the state document as the LV2 wrapper stores it
    (base64 text under the plug-in's state key). Replaces the bundle's previous content.
    Returns false when a file cannot be written.
*/
bool writeLv2PresetBundle (const juce::File& bundle, const juce::String& pluginURI, const std::vector<Lv2Preset>& presets);
} // namespace korvalith::factory
