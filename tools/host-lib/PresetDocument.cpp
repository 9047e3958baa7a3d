/*
 * Moves plug-in state between XML and the binary form JUCE uses for it, builds such a state from a
 * preset file and edits one pattern in a parsed document. A preset's root element is checked
 * first, then gets its attributes changed and is wrapped by makeStateDocument. setPatternSteps
 * changes the XML tree in place, so a binary state read earlier does not follow; the tree has to
 * be wrapped again.
 */
#include "PresetDocument.h"

#include "core/PatternBank.h"
#include "core/ProductConstants.h"
#include "persistence/PatternDocument.h"

namespace korvalith::host
{
juce::MemoryBlock makeStateDocument (const juce::XmlElement& root)
{
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (root, state);
    return state;
}

std::unique_ptr<juce::XmlElement> readStateDocument (const juce::MemoryBlock& componentState)
{
    return juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
}

bool makeStateFromPreset (const juce::File& presetFile, juce::MemoryBlock& state, juce::String& error)
{
    if (! presetFile.existsAsFile())
    {
        error = "cannot read the preset " + presetFile.getFullPathName() + ": no such file";
        return false;
    }

    auto root = juce::XmlDocument::parse (presetFile);

    if (root == nullptr)
    {
        error = "cannot read the preset " + presetFile.getFullPathName() + ": not an XML file";
        return false;
    }

    // Both the root tag and the product attribute must match, so this check has to run before the
    // attribute is removed below.
    if (root->getTagName() != kManufacturer || root->getStringAttribute (kProductAttribute) != kProductName)
    {
        error = "the preset " + presetFile.getFullPathName() + " is not a " + kProductName + " preset";
        return false;
    }

    root->removeAttribute (kProductAttribute);
    root->removeAttribute (kVersionAttribute);
    root->setAttribute (kPresetPathAttribute, presetFile.getFullPathName());
    state = makeStateDocument (*root);
    return true;
}

bool setPatternSteps (juce::XmlElement& document, int pattern, const juce::String& steps, juce::String& error)
{
    juce::Array<double> gates;

    // The text is parsed and the pattern looked up before the first write, so a failure leaves the
    // document as it was.
    if (! parsePatternSteps (steps, gates, error))
        return false;

    auto* sequencer = document.getChildByName (kSequencerTag);
    // The pattern is found by its position among the sequencer's children, counted from 0, while
    // the message counts from 1.
    auto* patternElement = sequencer != nullptr ? sequencer->getChildElement (pattern) : nullptr;

    if (patternElement == nullptr)
    {
        error = "the plug-in's state holds no pattern " + juce::String (pattern + 1);
        return false;
    }

    patternElement->setAttribute (kLengthAttribute, (double) gates.size());

    for (auto* step : patternElement->getChildIterator())
    {
        // Steps are matched by their id, not their order: "x.5" sets the length to 3 and gives ids
        // 0 to 2 the gates 1.0, 0.0 and 0.5. Steps with a higher id, or with none (-1), keep the
        // gate they had.
        const auto index = step->getIntAttribute (kIdAttribute, -1);

        if (juce::isPositiveAndBelow (index, gates.size()))
            step->setAttribute (kGateAttribute, gates[index]);
    }

    return true;
}
} // namespace korvalith::host
