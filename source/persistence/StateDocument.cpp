#include "StateDocument.h"

#include "DocumentText.h"
#include "PatternDocument.h"
#include "core/ProductConstants.h"

namespace korvalith
{
void writeStateDocument (PresetManager& presetManager, juce::MemoryBlock& destination)
{
    writeStateEnvelope (*createStateElement (presetManager), destination);
}

bool readStateDocument (const void* data, int sizeInBytes, PresetManager& presetManager, EditHistory& history)
{
    const auto document = parseStateEnvelope (data, sizeInBytes);

    // The root's name is compared exactly: a document of another maker, or one whose name
    // differs only in letter case, changes nothing.
    if (document == nullptr || document->getTagName() != kManufacturer)
        return false;

    // Another document is opened: what was done to the one before can no longer be taken back.
    history.clear();

    if (const auto* parameterTree = findParameterTree (*document))
        applyParameterTree (*parameterTree, presetManager.parameters);

    const auto presetPath = document->getStringAttribute (kPresetPathAttribute);

    // Only the path is taken over; the preset file itself is not read.
    if (presetPath.isNotEmpty())
        presetManager.setCurrentPresetPath (presetPath);

    if (const auto* sequencer = findSequencer (*document))
        applySequencer (*sequencer, presetManager.bank);

    return true;
}
} // namespace korvalith
