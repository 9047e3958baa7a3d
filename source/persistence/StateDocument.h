#pragma once

#include "PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace korvalith
{
/** Writes the host state document (parameters, every pattern, the current preset's path). */
void writeStateDocument (juce::AudioProcessorValueTreeState& parameters,
                         PresetManager& presetManager,
                         juce::MemoryBlock& destination);

/** Applies a host state document; damaged or foreign data changes nothing. */
void readStateDocument (const void* data,
                        int sizeInBytes,
                        juce::AudioProcessorValueTreeState& parameters,
                        PresetManager& presetManager);
} // namespace korvalith
