#pragma once

#include "Korvalith_ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvalith
{
/** A read-only text that shows a parameter's current value text. */
class Korvalith_Label : public juce::Label, public Korvalith_ParameterListener
{
public:
    /** Told when the mouse is released over the label. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void labelClicked (Korvalith_Label* label) = 0;
    };

    /** Binds the label to the parameter and shows its value text at once. */
    Korvalith_Label (juce::AudioProcessorValueTreeState& state, juce::String parameterID);
    ~Korvalith_Label() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    using juce::Label::addListener;
    using juce::Label::removeListener;

    void parameterChanged (juce::RangedAudioParameter* parameter, float value) override;

    /** Only notifies the listeners; the label never edits. */
    void mouseUp (const juce::MouseEvent& event) override;

private:
    juce::ListenerList<Listener> listeners;
    Korvalith_ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_Label)
};
} // namespace korvalith
