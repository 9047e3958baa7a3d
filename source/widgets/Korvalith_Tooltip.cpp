/*
 * Replaces the look of the framework's tooltip window: the framework asks the look for bounds and
 * then for the drawing, and both use the same font so that the measured width fits the text.
 */
#include "Korvalith_Tooltip.h"

#include "Korvalith_Colours.h"
#include "Korvalith_Fonts.h"

#include <cmath>

namespace korvalith
{
Korvalith_Tooltip::Korvalith_Tooltip (juce::Component& parent) :
    juce::TooltipWindow (&parent, 600)
{
    setLookAndFeel (&look);
    setOpaque (false);
}

Korvalith_Tooltip::~Korvalith_Tooltip()
{
    // The look is a member and is destroyed before the base window, so it must be detached first.
    setLookAndFeel (nullptr);
}

juce::Rectangle<int> Korvalith_Tooltip::boundsFor (const juce::String& text, juce::Point<int> pointer, juce::Rectangle<int> parentArea)
{
    const auto width = (int) std::ceil (Fonts::label.getStringWidthFloat (text)) + 16;
    // A text 60.3 pixels wide gives a width of 77; with the pointer at (100, 50) the box starts at
    // (62, 64).
    const juce::Rectangle<int> box (pointer.x - width / 2, pointer.y + 14, width, 18);
    return box.constrainedWithin (parentArea);
}

juce::Rectangle<int> Korvalith_Tooltip::Look::getTooltipBounds (const juce::String& text, juce::Point<int> pointer, juce::Rectangle<int> parentArea)
{
    return boundsFor (text, pointer, parentArea);
}

void Korvalith_Tooltip::Look::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto area = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (Colours::black);
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (Colours::grey);
    g.drawRoundedRectangle (area.reduced (0.5f), 8.0f, 1.0f);
    g.setColour (Colours::white);
    g.setFont (Fonts::label);
    g.drawText (text, area, juce::Justification::centred, false);
}
} // namespace korvalith
