#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KorvalithTemplateAudioProcessor;

/** The framework-facing editor window of the plug-in. */
class KorvalithTemplateAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KorvalithTemplateAudioProcessorEditor (KorvalithTemplateAudioProcessor& ownerProcessor);
    ~KorvalithTemplateAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvalithTemplateAudioProcessorEditor)
};
