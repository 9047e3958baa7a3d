#pragma once

#include "Korvalith_BoundWidget.h"

namespace korvalith
{
class Korvalith_Label;

/** Told when the mouse is released over a value label. */
class Korvalith_LabelListener : public Korvalith_WidgetListener
{
public:
    virtual void labelClicked (Korvalith_Label* label) = 0;
};

/** A read-only text that shows a parameter's current value text. */
class Korvalith_Label : public Korvalith_BoundWidget<juce::Label, Korvalith_LabelListener>
{
public:
    using Listener = Korvalith_LabelListener;

    /** Binds the label to the parameter and shows its value text at once. */
    Korvalith_Label (juce::AudioProcessorValueTreeState& state, juce::String parameterID);
    ~Korvalith_Label() override;

    using juce::Label::addListener;
    using juce::Label::removeListener;
    using Korvalith_BoundWidget::addListener;
    using Korvalith_BoundWidget::removeListener;

    void parameterChanged (juce::RangedAudioParameter* parameter, float value) override;

    /** Only notifies the listeners; the label never edits. */
    void mouseUp (const juce::MouseEvent& event) override;

private:
    Korvalith_ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_Label)
};
} // namespace korvalith
