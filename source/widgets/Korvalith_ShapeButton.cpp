/*
 * Builds a line glyph from a shape number and strokes it in a colour that follows the button's
 * state. setShape stores the number and asks for a repaint; paint then builds the path anew
 * through createGlyph, so no cached path can go stale when the size or the shape changes.
 */
#include "Korvalith_ShapeButton.h"

namespace korvalith
{
Korvalith_ShapeButton::Korvalith_ShapeButton() :
    juce::TextButton ("Shape")
{
    // The click fires on the press, without waiting for the release.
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
            // Only the two corners follow the button's size; the other glyphs have fixed
            // coordinates. At 20 by 20 this one runs (7, 12), (7, 7), (12, 7), and the
            // bottom-right corner is the same turned by half a circle.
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

        case undoArrow:
        case redoArrow:
        {
            // Drawn pointing left on a 20-unit grid, mirrored for redo.
            path.startNewSubPath (8.0f, 5.0f);
            path.lineTo (5.0f, 8.0f);
            path.lineTo (8.0f, 11.0f);
            // The shaft is a sub-path of its own that starts at the arrow's tip. Two curves then
            // bend it down and back to the left. The mirroring for redo maps x to 20 - x, which
            // moves the tip from 5 to 15.
            path.startNewSubPath (5.0f, 8.0f);
            path.lineTo (11.0f, 8.0f);
            path.quadraticTo (15.0f, 8.0f, 15.0f, 11.5f);
            path.quadraticTo (15.0f, 15.0f, 11.0f, 15.0f);
            path.lineTo (8.0f, 15.0f);

            if (glyph == redoArrow)
                path.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (20.0f, 0.0f));

            break;
        }

        case levelBars:
        {
            // Five bars of a level trace, centred on a 20-unit grid.
            const float heights[] = { 4.0f, 9.0f, 12.0f, 7.0f, 3.0f };

            for (int i = 0; i < 5; ++i)
            {
                const auto x = 5.0f + 2.5f * (float) i;
                // A new sub-path for each bar keeps the bars from being joined. The third stands
                // at x = 10 with a height of 12, so it runs from y = 4 to y = 16.
                path.startNewSubPath (x, 10.0f - heights[i] / 2.0f);
                path.lineTo (x, 10.0f + heights[i] / 2.0f);
            }

            break;
        }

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

    g.setColour (findColour (isDown() || ! isEnabled() ? pressedColourId : normalColourId));
    // Half of the stroke's width lies on either side of the path, and the rounded ends reach 1
    // unit past it.
    g.strokePath (glyph, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace korvalith
