/*
 * Draws its own stored text in place of the framework button's face, picking the colour from the
 * pressed state at each paint; setText repaints even when the text is the same.
 */
#include "Korvalith_TextButton.h"

#include "Korvalith_Fonts.h"

namespace korvalith
{
Korvalith_TextButton::Korvalith_TextButton() :
    juce::TextButton ("Text")
{
    setTriggeredOnMouseDown (true);
    setColour (normalColourId, Colours::white);
    setColour (pressedColourId, Colours::grey);
}

Korvalith_TextButton::~Korvalith_TextButton() = default;

void Korvalith_TextButton::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void Korvalith_TextButton::buttonClicked (juce::Button*)
{
    repaint();
}

void Korvalith_TextButton::paint (juce::Graphics& g)
{
    // Only the pressed state counts here; disabling the button does not change the colour.
    g.setColour (findColour (isDown() ? pressedColourId : normalColourId));
    g.setFont (Fonts::title);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}
} // namespace korvalith
