#include "StateDocument.h"

namespace korvalith
{
void writeStateDocument (juce::AudioProcessorValueTreeState&, PresetManager&, juce::MemoryBlock& destination)
{
    destination.reset();
}

void readStateDocument (const void*, int, juce::AudioProcessorValueTreeState&, PresetManager&)
{
}
} // namespace korvalith
