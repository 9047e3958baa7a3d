#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvalith
{
/** The editor's fonts, all on the one typeface embedded in the module. Built once when the
    module loads (DINosaur first, then each of the others from it) and never changed.
*/
namespace Fonts
{
    /** The embedded typeface at the framework's default height. */
    extern const juce::Font DINosaur;

    /** 11 points: value labels and captions. */
    extern const juce::Font label;
    /** 11 points: pattern menu items. */
    extern const juce::Font menu;
    /** 11 points: pattern canvas numbers. */
    extern const juce::Font pattern;
    /** 12 points: ratio selector numbers. */
    extern const juce::Font time;
    /** 13 points: title and preset name. */
    extern const juce::Font title;
    /** 13 points. */
    extern const juce::Font toggle;
} // namespace Fonts
} // namespace korvalith
