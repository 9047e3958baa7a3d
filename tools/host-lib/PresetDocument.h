#pragma once

#include "PatternStepText.h"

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

/** Sets the steps, their levels and the length of one pattern (0 to 7) in a state document from
    a pattern text (see parsePatternSteps). Returns false with a message for a bad pattern text
    or a document without that pattern.
*/
bool setPatternSteps (juce::XmlElement& document, int pattern, const juce::String& steps, juce::String& error);
} // namespace korvalith::host
