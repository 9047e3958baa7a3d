#include "PluginEditor.h"

#include "core/PluginProcessor.h"

KorvalithTemplateAudioProcessorEditor::KorvalithTemplateAudioProcessorEditor (KorvalithTemplateAudioProcessor& ownerProcessor)
    : juce::AudioProcessorEditor (ownerProcessor)
{
    setSize (840, 426);
}

KorvalithTemplateAudioProcessorEditor::~KorvalithTemplateAudioProcessorEditor() = default;

void KorvalithTemplateAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
