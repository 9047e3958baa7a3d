/*
 * Keeps an open or closed flag that a press flips and paint() turns into a cross or three dots;
 * the flag is read through isOpen(), as no notification is sent from here.
 */
#include "Korvalith_MenuButton.h"

namespace korvalith
{
Korvalith_MenuButton::Korvalith_MenuButton()
{
    setColour (backgroundColourId, Colours::grey);
    setColour (glyphColourId, Colours::white);
}

Korvalith_MenuButton::~Korvalith_MenuButton() = default;

void Korvalith_MenuButton::paint (juce::Graphics& g)
{
    const auto cx = (float) getWidth() / 2.0f;
    const auto cy = (float) getHeight() / 2.0f;

    g.setColour (findColour (glyphColourId));

    if (open)
    {
        g.drawLine (cx - 4.0f, cy - 4.0f, cx + 4.0f, cy + 4.0f);
        g.drawLine (cx - 4.0f, cy + 4.0f, cx + 4.0f, cy - 4.0f);
    }
    else
    {
        // In a 20 by 20 button the dots start at x = 4, 9 and 14, each 3 wide.
        g.fillEllipse (cx - 6.0f, cy - 1.0f, 3.0f, 3.0f);
        g.fillEllipse (cx - 1.0f, cy - 1.0f, 3.0f, 3.0f);
        g.fillEllipse (cx + 4.0f, cy - 1.0f, 3.0f, 3.0f);
    }
}

void Korvalith_MenuButton::mouseDown (const juce::MouseEvent&)
{
    open = ! open;
    repaint();
}

void Korvalith_MenuButton::mouseUp (const juce::MouseEvent&)
{
}
} // namespace korvalith
