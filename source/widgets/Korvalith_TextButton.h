#pragma once

#include "Korvalith_Colours.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvalith
{
/** A push button that fires on mouse down and draws a text centred in its area, shortened
    with an ellipsis when it does not fit.

    Clicks reach whoever registers with addListener (juce::Button::Listener) or as a mouse
    listener.
*/
class Korvalith_TextButton : public juce::TextButton, public juce::Button::Listener
{
public:
    enum ColourIds
    {
        normalColourId = ::korvalith::ColourIds::buttonNormal,  /**< Default Colours::white. */
        pressedColourId = ::korvalith::ColourIds::buttonPressed /**< Default Colours::grey. */
    };

    Korvalith_TextButton();
    ~Korvalith_TextButton() override;

    /** Sets the text that is drawn (separate from the framework button's own text). */
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_TextButton)
};
} // namespace korvalith
