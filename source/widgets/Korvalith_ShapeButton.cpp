#include "Korvalith_ShapeButton.h"

namespace korvalith
{
Korvalith_ShapeButton::Korvalith_ShapeButton() :
    juce::TextButton ("Shape")
{
    setTriggeredOnMouseDown (true);
    setColour (normalColourId, juce::Colours::white);
    setColour (pressedColourId, juce::Colours::grey);
}

Korvalith_ShapeButton::~Korvalith_ShapeButton() = default;

void Korvalith_ShapeButton::setShape (int newShape)
{
    if (shape != newShape)
    {
        shape = newShape;
        repaint();
    }
}

void Korvalith_ShapeButton::buttonClicked (juce::Button*)
{
    repaint();
}

juce::Path Korvalith_ShapeButton::createGlyph (int glyph, float w, float h)
{
    juce::Path path;

    switch (glyph)
    {
        case topLeftCorner:
            path.startNewSubPath (7.0f, h - 8.0f);
            path.lineTo (7.0f, 7.0f);
            path.lineTo (w - 8.0f, 7.0f);
            break;

        case bottomRightCorner:
            path.startNewSubPath (8.0f, h - 7.0f);
            path.lineTo (w - 7.0f, h - 7.0f);
            path.lineTo (w - 7.0f, 8.0f);
            break;

        case leftChevron:
            path.startNewSubPath (12.0f, 6.0f);
            path.lineTo (8.0f, 10.0f);
            path.lineTo (12.0f, 14.0f);
            break;

        case rightChevron:
            path.startNewSubPath (8.0f, 6.0f);
            path.lineTo (12.0f, 10.0f);
            path.lineTo (8.0f, 14.0f);
            break;

        case plus:
            path.startNewSubPath (8.0f, 6.0f);
            path.lineTo (8.0f, 14.0f);
            path.startNewSubPath (4.0f, 10.0f);
            path.lineTo (12.0f, 10.0f);
            break;

        case box:
            path.addRoundedRectangle (5.0f, 6.0f, 10.0f, 8.0f, 1.5f);
            break;

        default:
            break;
    }

    return path;
}

void Korvalith_ShapeButton::paint (juce::Graphics& g)
{
    const auto glyph = createGlyph (shape, (float) getWidth(), (float) getHeight());

    if (glyph.isEmpty())
        return;

    g.setColour (findColour (isDown() ? pressedColourId : normalColourId));
    g.strokePath (glyph, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace korvalith
