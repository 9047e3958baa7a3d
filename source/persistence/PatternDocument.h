#pragma once

#include "PresetManager.h"
#include "core/ProductConstants.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace korvalith
{
/** Names of the pattern elements and their attributes. */
inline const juce::Identifier kSequencerTag { "Sequencer" };
inline const juce::Identifier kPatternTag { "Pattern" };
inline const juce::Identifier kStepTag { "STEP" };
inline const juce::Identifier kIdAttribute { "id" };
inline const juce::Identifier kLengthAttribute { "length" };
inline const juce::Identifier kGateAttribute { "gate" };

/** The attribute of the parameter tree's "PARAM" elements that holds the value (the framework's name). */
inline const juce::Identifier kParameterValueAttribute { "value" };

/** Root attributes: the state document's preset path, the preset file's product and version. */
inline const juce::Identifier kPresetPathAttribute { "presetPath" };
inline const juce::Identifier kProductAttribute { "product" };
inline const juce::Identifier kVersionAttribute { "version" };

//==============================================================================
/** Builds the element tree that state documents and preset files share: a root named after
    the maker, a copy of the parameter tree as its first child and "Sequencer" with all eight
    patterns as its second. The root has no attributes yet; each format adds its own.

    The parameter values are taken through the framework's flushing copy, so a value changed
    a moment ago is written as it is now. Every bank element is read with its own atomic load.
*/
std::unique_ptr<juce::XmlElement> createPatternDocument (juce::AudioProcessorValueTreeState& parameters,
                                                         const std::atomic<float>* bank);

/** The state document's tree: the shared tree with "presetPath" on the root. */
std::unique_ptr<juce::XmlElement> createStateElement (PresetManager& presetManager);

/** A preset file's tree: the shared tree with "product" and "version" on the root. */
std::unique_ptr<juce::XmlElement> createPresetElement (PresetManager& presetManager);

/** Writes the current parameters and patterns as a preset file at exactly the given path.
    On success the file becomes the current preset (with one change message) and true is
    returned; on failure nothing changes.
*/
bool writePresetFile (PresetManager& presetManager, const juce::File& destination);

//==============================================================================
/** The root's first child holding the parameter tree (letter case ignored), or nullptr. */
const juce::XmlElement* findParameterTree (const juce::XmlElement& root);

/** The root's first "Sequencer" child (letter case ignored), or nullptr. */
const juce::XmlElement* findSequencer (const juce::XmlElement& root);

/** Hands a parameter tree read from a document to the parameter state. */
void applyParameterTree (const juce::XmlElement& parameterTree, juce::AudioProcessorValueTreeState& parameters);

/** Stores the patterns of a "Sequencer" element into the bank, one atomic store per value.
    Pattern elements are taken by position and steps by the exact decimal text of their "id";
    patterns or steps that are not present keep their values.
*/
void applySequencer (const juce::XmlElement& sequencer, std::atomic<float>* bank);

/** A length read from a document as it is stored: 1..32, a NaN becomes 32. */
float patternLengthFromDocument (double value) noexcept;

/** A gate read from a document as it is stored: kept when finite, else 0. */
float gateFromDocument (double value) noexcept;
} // namespace korvalith
