#pragma once

#include "Korvalith_Colours.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvalith
{
/** A push button that fires on mouse down and draws one line glyph:
    0 top-left corner, 1 bottom-right corner, 2 left chevron, 3 right chevron, 4 plus, 5 box,
    6 undo (a hook arrow pointing left), 7 redo (the same pointing right), 8 level bars (five
    vertical bars of a level trace). Any other number
    draws nothing (the button still works). A disabled button draws its glyph in the pressed
    colour.

    Clicks reach whoever registers with addListener (juce::Button::Listener).
*/
class Korvalith_ShapeButton : public juce::TextButton, public juce::Button::Listener
{
public:
    enum ColourIds
    {
        normalColourId = ::korvalith::ColourIds::buttonNormal,  /**< Default 0xFFFFFFFF. */
        pressedColourId = ::korvalith::ColourIds::buttonPressed /**< Default 0xFF808080. */
    };

    enum Shape
    {
        topLeftCorner = 0,
        bottomRightCorner = 1,
        leftChevron = 2,
        rightChevron = 3,
        plus = 4,
        box = 5,
        undoArrow = 6,
        redoArrow = 7,
        levelBars = 8
    };

    Korvalith_ShapeButton();
    ~Korvalith_ShapeButton() override;

    /** Chooses the glyph; repaints only when it changes. */
    void setShape (int newShape);
    int getShape() const noexcept { return shape; }

    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;

    /** The glyph of a shape number in a button of the given size; empty for unknown numbers. */
    static juce::Path createGlyph (int shape, float width, float height);

private:
    int shape = topLeftCorner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_ShapeButton)
};
} // namespace korvalith
