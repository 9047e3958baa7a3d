#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvalith
{
/** The editor's palette. Set once when the module loads and never changed.

    Each dark variant is its hue at alpha 0x28, drawn over the dark background as a tinted
    track or fill.
*/
namespace Colours
{
    extern const juce::Colour background;
    extern const juce::Colour black;
    extern const juce::Colour darker;
    extern const juce::Colour dark;
    extern const juce::Colour grey;
    extern const juce::Colour light;
    extern const juce::Colour white;
    extern const juce::Colour yellow;
    extern const juce::Colour darkYellow;
    extern const juce::Colour blue;
    extern const juce::Colour darkBlue;
    extern const juce::Colour red;
    extern const juce::Colour darkRed;
    extern const juce::Colour orange;
    extern const juce::Colour darkOrange;
    extern const juce::Colour green;
    extern const juce::Colour darkGreen;
} // namespace Colours

/** The colour-ID pairs of the widget family. Each widget class looks up two IDs, a base and
    base + 1, which its constructor gives defaults and the editor overrides per control.
*/
namespace ColourIds
{
    /** Text and shape buttons: normal colour, colour while pressed. */
    constexpr int buttonNormal = 0x2000100;
    constexpr int buttonPressed = 0x2000101;

    /** Slider: track, thumb. Ratio selector: not drawn, everything it draws. */
    constexpr int sliderTrack = 0x2000300;
    constexpr int sliderThumb = 0x2000301;

    /** Pattern canvas: highlight, off-steps of the current pattern. */
    constexpr int canvasHighlight = 0x2000400;
    constexpr int canvasOffStep = 0x2000401;

    /** Audio view over the canvas: input, output. */
    constexpr int audioViewInput = 0x2000500;
    constexpr int audioViewOutput = 0x2000501;

    /** Dot switch: unlit, lit. Menu button: not drawn, glyph. Pattern menu: pressed item, item text. */
    constexpr int switchUnlit = 0x2000800;
    constexpr int switchLit = 0x2000801;
} // namespace ColourIds
} // namespace korvalith
