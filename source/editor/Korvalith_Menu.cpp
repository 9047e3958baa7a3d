/*
 * Draws a row of text items and, on a press, changes the current pattern of a bank it does not
 * own. The attachment delivers the pattern parameter to parameterChanged, and currentPattern turns
 * the kept number into a zero-based index. layoutItems fills the positions that both paint and
 * itemAt read, so drawing and hit testing agree. A press passes from itemAt to runItem, between
 * the two callbacks; without a bank set beforehand it changes nothing.
 */
#include "Korvalith_Menu.h"

#include "core/PatternBank.h"
#include "widgets/Korvalith_Colours.h"
#include "widgets/Korvalith_Fonts.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace korvalith
{
namespace
{
    /** Extra width of every item beside its text, and the widening of its hit interval. */
    constexpr float kItemPadding = 22.0f;
    constexpr float kHitMargin = 8.0f;

} // namespace

Korvalith_Menu::Korvalith_Menu (juce::AudioProcessorValueTreeState& state, const juce::String& patternParameterID) :
    patternAttachment (state, patternParameterID),
    items { "Copy", "Paste", "Reset", "Trim", "Invert", "Reverse", "Evolve", "Randomize", "Left", "Right", "Loop" }
{
    setColour (pressedTextColourId, Colours::grey);
    setColour (textColourId, Colours::white);

    // patternNumber is 0 until parameterChanged delivers a value; currentPattern gives -1 for
    // that, which the operations ignore.
    patternAttachment.setListener (this);
}

Korvalith_Menu::~Korvalith_Menu()
{
    // The attachment is the first member and so is destroyed last; clearing the listener keeps it
    // from calling a menu whose other members are gone.
    patternAttachment.setListener (nullptr);
}

float Korvalith_Menu::getItemX (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numItems) ? itemX[(std::size_t) index] : 0.0f;
}

float Korvalith_Menu::getItemWidth (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numItems) ? itemWidth[(std::size_t) index] : 0.0f;
}

const juce::String& Korvalith_Menu::getItemText (int index) const noexcept
{
    static const juce::String none;
    return juce::isPositiveAndBelow (index, numItems) ? items[(std::size_t) index] : none;
}

void Korvalith_Menu::parameterChanged (juce::RangedAudioParameter* parameter, float value)
{
    const auto* bound = patternAttachment.getParameter();

    if (bound != nullptr && parameter != nullptr && bound->getParameterID() == parameter->getParameterID())
    {
        patternNumber = value;
        repaint();
    }
}

//==============================================================================
void Korvalith_Menu::layoutItems()
{
    float total = 0.0f;

    for (size_t j = 0; j < (size_t) numItems; ++j)
    {
        // Rounding up keeps the widths whole, so paint's cast to int loses nothing: a text 41.3
        // wide gives 42 + 22 = 64.
        itemWidth[j] = std::ceil (Fonts::menu.getStringWidthFloat (items[j])) + kItemPadding;
        total += itemWidth[j];
    }

    // Centres the row: 840 units with a total of 700 start at 70. A row wider than the menu starts
    // at a negative x.
    auto x = ((float) getWidth() - total) / 2.0f;

    for (size_t j = 0; j < (size_t) numItems; ++j)
    {
        itemX[j] = x;
        x += itemWidth[j];
    }
}

void Korvalith_Menu::resized()
{
    // The positions are also known before the first paint, so an early press finds its item.
    layoutItems();
}

void Korvalith_Menu::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (Colours::background);
    g.fillRect (0.0f, 0.0f, w, h);
    g.setColour (Colours::darker);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 12.0f);

    layoutItems();

    g.setFont (Fonts::menu);

    for (int j = 0; j < numItems; ++j)
    {
        const auto index = (size_t) j;
        g.setColour (findColour (j == pressedItem ? pressedTextColourId : textColourId));
        g.drawText (items[index], juce::Rectangle<int> ((int) itemX[index], -1, (int) itemWidth[index], getHeight()), juce::Justification::centred, true);
    }
}

//==============================================================================
int Korvalith_Menu::itemAt (float x) const noexcept
{
    for (int j = 0; j < numItems; ++j)
    {
        // Items touch, so the widened intervals of neighbours overlap by 16 units. With item 0
        // ending at 160, a press at 165 is still within 168 and runs item 0, although item 1 is
        // drawn there.
        const auto left = itemX[(size_t) j];
        const auto right = left + itemWidth[(size_t) j];

        if (left - kHitMargin <= x && x <= right + kHitMargin)
            return j;
    }

    return -1;
}

int Korvalith_Menu::currentPattern() const noexcept
{
    // The range is checked before the cast, so 0.5 becomes -0.5 and gives -1 instead of truncating
    // to pattern 0. Not-a-number fails the comparisons and also gives -1; 3 gives 2.
    const auto pattern = patternNumber - 1.0f;
    return (pattern >= 0.0f && pattern < (float) kNumPatterns) ? (int) pattern : -1;
}

void Korvalith_Menu::runItem (int index)
{
    namespace ops = PatternOperations;
    // May be -1; the operations do nothing then, so no check is needed here. The callbacks are
    // left to mouseDown.
    const auto c = currentPattern();

    switch (index)
    {
        case copyItem:
            ops::copyPattern (bank, c, clipboard);
            break;
        case pasteItem:
            ops::pastePattern (bank, c, clipboard);
            break;
        case resetItem:
            ops::resetPattern (bank, c);
            break;
        case trimItem:
            ops::trimPattern (bank, c);
            break;
        case invertItem:
            ops::invertPattern (bank, c);
            break;
        case reverseItem:
            ops::reversePattern (bank, c);
            break;
        case evolveItem:
            ops::evolvePattern (bank, c, std::rand);
            break;
        case randomizeItem:
            ops::randomizePattern (bank, c, std::rand);
            break;
        case leftItem:
            ops::rotatePatternLeft (bank, c);
            break;
        case rightItem:
            ops::rotatePatternRight (bank, c);
            break;
        case loopItem:
            ops::loopPattern (bank, c);
            break;
        default:
            break;
    }
}

void Korvalith_Menu::mouseDown (const juce::MouseEvent& e)
{
    const auto item = itemAt (e.position.x);

    if (item >= 0)
    {
        pressedItem = item;

        // The item runs on the press, not the release. This callback comes first so that its
        // receiver can still see the unchanged bank.
        if (onItemStarting != nullptr)
            onItemStarting (item);

        runItem (item);

        if (onItemEnded != nullptr)
            onItemEnded();
    }

    repaint();
}

void Korvalith_Menu::mouseUp (const juce::MouseEvent&)
{
    pressedItem = -1;
    repaint();
}
} // namespace korvalith
