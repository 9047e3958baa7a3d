/*
 * Turns each value that the bound parameter delivers into text and passes a mouse release on to
 * the widget's own listeners; nothing here sets the parameter.
 */
#include "Korvalith_Label.h"

#include "Korvalith_Colours.h"
#include "Korvalith_Fonts.h"
#include "Korvalith_WidgetConstants.h"

namespace korvalith
{
Korvalith_Label::Korvalith_Label (juce::AudioProcessorValueTreeState& state, juce::String parameterID) :
    Korvalith_BoundWidget (juce::String(), juce::String()),
    attachment (state, parameterID)
{
    setFont (Fonts::label);
    setColour (juce::Label::textColourId, Colours::white);
    setJustificationType (juce::Justification::centred);
    setEditable (false, false, false);

    bindTo ({ &attachment });
}

Korvalith_Label::~Korvalith_Label() = default;

void Korvalith_Label::parameterChanged (juce::RangedAudioParameter* parameter, float value)
{
    // The value arrives in the parameter's own range while getText takes a normalised one, hence
    // the conversion back.
    setText (parameter->getText (parameter->convertTo0to1 (value), WidgetConstants::maximumTextLength), juce::dontSendNotification);
}

void Korvalith_Label::mouseUp (const juce::MouseEvent&)
{
    notifyListeners (&Listener::labelClicked);
}
} // namespace korvalith
