#include "PresetManager.h"

#include "core/ProductConstants.h"

namespace korvalith
{
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterState)
    : parameters (parameterState),
      currentPresetPath (kDefaultPresetPath)
{
}

PresetManager::~PresetManager() = default;
} // namespace korvalith
