/*
 * Holds the interface at its fixed layout size and shows it larger or smaller through a transform.
 * The constructor places the interface unscaled, restores the stored scale and then sizes the
 * window, which leads to resized() and so to the transform.
 */
#include "PluginEditor.h"

#include "SameOriginRepaints.h"

#include "core/PluginProcessor.h"
#include "widgets/Korvalith_Colours.h"

namespace
{
korvalith::Korvalith_EditorInfo makeEditorInfo (juce::Component* window)
{
    korvalith::Korvalith_EditorInfo info;
    info.editorComponent = window;
    info.width = 840;
    info.height = 426;
    info.scale = 1.0f;
    info.scaleStep = 0.1f;
    info.minScale = 0.8f;
    info.maxScale = 2.0f;
    return info;
}
} // namespace

// The interface keeps a reference to info, so info must be declared, and thus built, before it.
KorvalithTemplateAudioProcessorEditor::KorvalithTemplateAudioProcessorEditor (KorvalithTemplateAudioProcessor& ownerProcessor) :
    juce::AudioProcessorEditor (ownerProcessor),
    tervixProcessor (ownerProcessor),
    info (makeEditorInfo (this)),
    editor (ownerProcessor, info)
{
    setResizable (false, false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    editor.setBounds (0, 0, info.width, info.height);
    addAndMakeVisible (editor);
    // The component takes ownership of the object.
    setCachedComponentImage (new korvalith::SameOriginRepaints (*this));

    const auto stored = (float) tervixProcessor.preferenceManager.getPreference (korvalith::kEditorScalePreference, 1.0);
    // Must be set before setBounds(), because resized() reads it. A stored 3.0 becomes 2.0; 1.5
    // gives a window of 1260 x 639.
    info.scale = info.clampScale (stored);

    setVisible (false);
    setBounds (getX(), getY(), info.scaledWidth(), info.scaledHeight());
    setVisible (true);
}

KorvalithTemplateAudioProcessorEditor::~KorvalithTemplateAudioProcessorEditor() = default;

void KorvalithTemplateAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (korvalith::Colours::background);
}

void KorvalithTemplateAudioProcessorEditor::resized()
{
    editor.setTransform (juce::AffineTransform::scale (info.scale));
}
