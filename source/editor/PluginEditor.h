#pragma once

#include "editor/Korvalith_Editor.h"
#include "editor/Korvalith_EditorInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

class KorvalithTemplateAudioProcessor;

/** The framework-facing editor window: holds the interface and draws it through a uniform
    scale transform; the window follows the scale and cannot be resized otherwise.
*/
class KorvalithTemplateAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KorvalithTemplateAudioProcessorEditor (KorvalithTemplateAudioProcessor& ownerProcessor);
    ~KorvalithTemplateAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Size and scale of the window. */
    const korvalith::Korvalith_EditorInfo& getEditorInfo() const noexcept { return info; }

    /** The interface inside the window. */
    korvalith::Korvalith_Editor& getInterface() noexcept { return editor; }

private:
    KorvalithTemplateAudioProcessor& tervixProcessor;
    korvalith::Korvalith_EditorInfo info;
    korvalith::Korvalith_Editor editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvalithTemplateAudioProcessorEditor)
};
