#pragma once

#include "EditHistory.h"
#include "PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace korvalith
{
/** Writes the host state document (parameters, every pattern, the current preset's path),
    replacing the destination's content.
*/
void writeStateDocument (PresetManager& presetManager, juce::MemoryBlock& destination);

/** Applies a host state document to the preset manager's parameters, pattern bank and current
    preset path, after clearing the edit history (what was done to the document before can no
    longer be taken back); damaged or foreign data changes nothing. Lengths are brought into
    1..32 and non-finite gates become 0 as they are stored. Returns false for data it cannot read.
*/
bool readStateDocument (const void* data, int sizeInBytes, PresetManager& presetManager, EditHistory& history);
} // namespace korvalith
