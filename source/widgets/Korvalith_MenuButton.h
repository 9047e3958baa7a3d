#pragma once

#include "Korvalith_Colours.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvalith
{
/** A toggle without a parameter that opens and closes the pattern menu: three dots while
    closed, a cross while open. Every press toggles it.
*/
class Korvalith_MenuButton : public juce::Component
{
public:
    enum ColourIds
    {
        backgroundColourId = ::korvalith::ColourIds::switchUnlit, /**< Not drawn; default Colours::grey. */
        glyphColourId = ::korvalith::ColourIds::switchLit         /**< The dots and the cross; default Colours::white. */
    };

    /** Starts closed. */
    Korvalith_MenuButton();
    ~Korvalith_MenuButton() override;

    /** True while the menu should be shown. */
    bool isOpen() const noexcept { return open; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    bool open = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_MenuButton)
};
} // namespace korvalith
