#pragma once

#include "editor/PatternOperations.h"
#include "widgets/Korvalith_Colours.h"
#include "widgets/Korvalith_ParameterAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>

namespace korvalith
{
/** The pattern menu: a one-line strip of eleven items that transform the current pattern at
    once ("Copy", "Paste", "Reset", "Trim", "Invert", "Reverse", "Evolve", "Randomize", "Left",
    "Right", "Loop"), with a private one-pattern clipboard that lives as long as the menu.
*/
class Korvalith_Menu : public juce::Component, public Korvalith_ParameterListener
{
public:
    enum ColourIds
    {
        pressedTextColourId = ::korvalith::ColourIds::switchUnlit, /**< Text of the item being pressed. */
        textColourId = ::korvalith::ColourIds::switchLit           /**< Text of the other items. */
    };

    static constexpr int numItems = 11;

    /** The items, in menu order. */
    enum Item
    {
        copyItem,
        pasteItem,
        resetItem,
        trimItem,
        invertItem,
        reverseItem,
        evolveItem,
        randomizeItem,
        leftItem,
        rightItem,
        loopItem
    };

    Korvalith_Menu (juce::AudioProcessorValueTreeState& state, const juce::String& patternParameterID);
    ~Korvalith_Menu() override;

    /** The bank to transform, given by its first element; not owned. */
    void setPatternBank (std::atomic<float>* firstElement) noexcept { bank = firstElement; }

    /** Called when a press on an item is about to run it, with the item. */
    std::function<void (int item)> onItemStarting;

    /** Called after every item a press ran. */
    std::function<void()> onItemEnded;

    /** The item being pressed, or -1. */
    int getPressedItem() const noexcept { return pressedItem; }

    /** Left edge and width of an item as laid out by the last paint (or resize). */
    float getItemX (int index) const noexcept;
    float getItemWidth (int index) const noexcept;
    const juce::String& getItemText (int index) const noexcept;

    /** Index of the item a press at this x would run, or -1: each item's interval is widened by
        8 units on both sides and the lower index wins where two overlap.
    */
    int itemAt (float x) const noexcept;

    /** Runs one operation on the current pattern, as a press on its item does. */
    void runItem (int index);

    //==============================================================================
    void parameterChanged (juce::RangedAudioParameter* parameter, float value) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void layoutItems();
    int currentPattern() const noexcept;

    Korvalith_ParameterAttachment patternAttachment;
    float patternNumber = 0.0f;
    std::atomic<float>* bank = nullptr;
    int pressedItem = -1;
    std::array<float, numItems> itemX {};
    std::array<juce::String, numItems> items;
    std::array<float, numItems> itemWidth {};
    PatternOperations::Clipboard clipboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_Menu)
};
} // namespace korvalith
