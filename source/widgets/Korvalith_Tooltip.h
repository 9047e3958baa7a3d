#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvalith
{
/** The hover text of the editor's controls, drawn inside the editor (so it scales with it) in
    the editor's own colours and font: light text on a darker rounded box, just below the
    pointer and kept inside the parent.
*/
class Korvalith_Tooltip : public juce::TooltipWindow
{
public:
    explicit Korvalith_Tooltip (juce::Component& parent);
    ~Korvalith_Tooltip() override;

    /** Where a text shows for a pointer at a point of the parent, inside the parent's area. */
    static juce::Rectangle<int> boundsFor (const juce::String& text, juce::Point<int> pointer, juce::Rectangle<int> parentArea);

private:
    struct Look : public juce::LookAndFeel_V4
    {
        juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> pointer, juce::Rectangle<int> parentArea) override;
        void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;
    };

    Look look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_Tooltip)
};
} // namespace korvalith
