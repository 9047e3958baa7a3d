#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace korvalith::host
{
/** Wraps a state document's root element in the envelope the plug-in reads from a host. */
juce::MemoryBlock makeStateDocument (const juce::XmlElement& root);

/** The document inside a component state (whatever follows it, such as the framework's private
    data, is ignored); nullptr when there is none.
*/
std::unique_ptr<juce::XmlElement> readStateDocument (const juce::MemoryBlock& componentState);

/** Turns a ".kv" preset file into the state document a host would hand the plug-in to apply
    it, with the preset's full path as the current preset. Returns false with a message when
    the file is missing, is not XML or is not a preset of this product.
*/
bool makeStateFromPreset (const juce::File& presetFile, juce::MemoryBlock& state, juce::String& error);

/** Reads a pattern text: one character per step, "x" (or "X", "1") open and "." (or "0", "-")
    closed, 1 to 32 of them. Returns false with a message for anything else.
*/
bool parsePatternSteps (const juce::String& steps, juce::Array<double>& gates, juce::String& error);

/** Sets the steps and length of one pattern (0 to 7) in a state document: one character per
    step, "x" (or "1") on and "." (or "0", "-") off, 1 to 32 of them. Returns false with a
    message for a bad pattern text or a document without that pattern.
*/
bool setPatternSteps (juce::XmlElement& document, int pattern, const juce::String& steps, juce::String& error);
} // namespace korvalith::host
