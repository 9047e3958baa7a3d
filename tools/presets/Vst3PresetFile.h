#pragma once

#include <juce_core/juce_core.h>

namespace korvalith::factory
{
/** The 32 hexadecimal digits by which a VST3 preset names the processor component it belongs
    to: the component class ID that the framework's VST3 wrapper gives this plug-in.
*/
juce::String getVst3ComponentClassID();

/** A VST3 preset file (".vstpreset", the format hosts read): the header, the component state as
    its one chunk, and the chunk list that points at it.
*/
juce::MemoryBlock makeVst3PresetFile (const juce::String& classID, const juce::MemoryBlock& componentState);
} // namespace korvalith::factory
