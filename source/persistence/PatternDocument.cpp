#include "PatternDocument.h"

#include "NumberText.h"

#include "core/PatternBank.h"
#include "core/ProductConstants.h"

#include <array>
#include <cmath>
#include <limits>

namespace korvalith
{
namespace
{
    std::unique_ptr<juce::XmlElement> createSequencerElement (const std::atomic<float>* bank)
    {
        auto sequencer = std::make_unique<juce::XmlElement> (kSequencerTag);

        for (int p = 0; p < kNumPatterns; ++p)
        {
            auto* pattern = new juce::XmlElement (kPatternTag);
            pattern->setAttribute (kIdAttribute, p);
            pattern->setAttribute (kLengthAttribute, (double) bank[lengthIndex (p)].load());

            for (int s = 0; s < kNumSteps; ++s)
            {
                auto* step = new juce::XmlElement (kStepTag);
                step->setAttribute (kIdAttribute, s);
                step->setAttribute (kGateAttribute, (double) bank[gateIndex (p, s)].load());
                pattern->addChildElement (step);
            }

            sequencer->addChildElement (pattern);
        }

        return sequencer;
    }

    /** The step a "STEP" element's id names: its text must be the plain decimal 0..31 ("7", not
        "07" or "7.0"); anything else names no step.
    */
    int stepNamedBy (const juce::String& idText)
    {
        if (idText.isEmpty() || idText.length() > 2)
            return -1;

        const auto step = idText.getIntValue();

        if (step < 0 || step >= kNumSteps || juce::String (step) != idText)
            return -1;

        return step;
    }

    /** A copy of an element tree as a value tree should be built from it: an attribute that a
        tree repeats on one element is kept once, with its first value. (A value tree would keep
        both, read the first and save the last.) The document reader refuses such text, so this
        guards only trees built in code. Text between elements, which a value tree cannot hold,
        is left out.
    */
    std::unique_ptr<juce::XmlElement> copyForValueTree (const juce::XmlElement& source)
    {
        auto copy = std::make_unique<juce::XmlElement> (source.getTagName());

        for (int i = 0; i < source.getNumAttributes(); ++i)
            if (! copy->hasAttribute (source.getAttributeName (i)))
                copy->setAttribute (source.getAttributeName (i), source.getAttributeValue (i));

        // The framework reads a parameter's value from this text.
        if (copy->hasAttribute (kParameterValueAttribute))
            copy->setAttribute (kParameterValueAttribute,
                                withReadableExponent (copy->getStringAttribute (kParameterValueAttribute)));

        for (const auto* child = source.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            if (! child->isTextElement())
                copy->addChildElement (copyForValueTree (*child).release());

        return copy;
    }
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> createPatternDocument (juce::AudioProcessorValueTreeState& parameters,
                                                         const std::atomic<float>* bank)
{
    auto root = std::make_unique<juce::XmlElement> (kManufacturer);

    // The framework moves parameter values into its tree only on a timer; copyState() flushes
    // them first (under the framework's lock), so the document holds the values as they are.
    if (auto parameterXml = parameters.copyState().createXml())
        root->addChildElement (parameterXml.release());

    jassert (bank != nullptr);

    if (bank != nullptr)
        root->addChildElement (createSequencerElement (bank).release());

    return root;
}

std::unique_ptr<juce::XmlElement> createStateElement (PresetManager& presetManager)
{
    auto root = createPatternDocument (presetManager.parameters, presetManager.bank);
    root->setAttribute (kPresetPathAttribute, presetManager.getCurrentPresetPath());
    return root;
}

std::unique_ptr<juce::XmlElement> createPresetElement (PresetManager& presetManager)
{
    auto root = createPatternDocument (presetManager.parameters, presetManager.bank);
    root->setAttribute (kProductAttribute, kProductName);
    root->setAttribute (kVersionAttribute, kProductVersion);
    return root;
}

bool writePresetFile (PresetManager& presetManager, const juce::File& destination)
{
    if (destination == juce::File())
        return false;

    const auto preset = createPresetElement (presetManager);

    if (! preset->writeTo (destination, juce::XmlElement::TextFormat()))
        return false;

    presetManager.setCurrentPresetPath (destination.getFullPathName());
    return true;
}

//==============================================================================
const juce::XmlElement* findParameterTree (const juce::XmlElement& root)
{
    return root.getChildByName (kParameterTreeType.toString());
}

const juce::XmlElement* findSequencer (const juce::XmlElement& root)
{
    return root.getChildByName (kSequencerTag.toString());
}

void applyParameterTree (const juce::XmlElement& parameterTree, juce::AudioProcessorValueTreeState& parameters)
{
    // The tree is found ignoring letter case; it takes the framework's spelling of its type,
    // so that a later save writes "Parameters" whatever the document said.
    auto tree = copyForValueTree (parameterTree);
    tree->setTagName (kParameterTreeType);
    parameters.replaceState (juce::ValueTree::fromXml (*tree));
}

void applySequencer (const juce::XmlElement& sequencer, std::atomic<float>* bank)
{
    jassert (bank != nullptr);

    if (bank == nullptr)
        return;

    for (int p = 0; p < kNumPatterns; ++p)
    {
        const auto* pattern = sequencer.getChildElement (p);

        if (pattern == nullptr)
            break;

        bank[lengthIndex (p)].store (patternLengthFromDocument (readDocumentNumber (pattern->getStringAttribute (kLengthAttribute))));

        // The first element whose "id" names a step is that step's element.
        std::array<const juce::XmlElement*, (size_t) kNumSteps> steps {};

        for (const auto* child = pattern->getFirstChildElement(); child != nullptr; child = child->getNextElement())
        {
            const auto step = stepNamedBy (child->getStringAttribute (kIdAttribute));

            if (step >= 0 && steps[(size_t) step] == nullptr)
                steps[(size_t) step] = child;
        }

        for (int s = 0; s < kNumSteps; ++s)
            if (const auto* step = steps[(size_t) s])
                bank[gateIndex (p, s)].store (gateFromDocument (readDocumentNumber (step->getStringAttribute (kGateAttribute))));
    }
}

float patternLengthFromDocument (double value) noexcept
{
    if (std::isnan (value))
        return (float) kNumSteps;

    return (float) juce::jlimit (1.0, (double) kNumSteps, value);
}

float gateFromDocument (double value) noexcept
{
    // Finite doubles beyond the float range would become infinite when narrowed.
    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return 0.0f;

    return (float) value;
}
} // namespace korvalith
