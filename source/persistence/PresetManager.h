#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace korvalith
{
/** Keeps the current preset of one processor and announces every change of it. */
class PresetManager : public juce::ChangeBroadcaster
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& parameterState);
    ~PresetManager() override;

    juce::AudioProcessorValueTreeState& parameters;
    juce::String currentPresetPath;

    /** First element of the processor's pattern bank; set by the processor, not owned. */
    std::atomic<float>* bank = nullptr;
};
} // namespace korvalith
