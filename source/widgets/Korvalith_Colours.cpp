/*
 * Defines the widgets' palette as 0xAARRGGBB values: opaque greys and accents, plus a translucent
 * partner for each accent.
 */
#include "Korvalith_Colours.h"

namespace korvalith
{
namespace Colours
{
    const juce::Colour background { 0xFF272727 };
    const juce::Colour black { 0xFF141414 };
    const juce::Colour darker { 0xFF2F2F2F };
    const juce::Colour dark { 0xFF363636 };
    const juce::Colour grey { 0xFF505050 };
    const juce::Colour light { 0xFF909090 };
    const juce::Colour white { 0xFFDCDCDC };
    const juce::Colour yellow { 0xFFD9E360 };
    // Same RGB as yellow with alpha 0x28, that is 40 of 255 or about 16% opacity; changing an
    // accent means changing its partner too.
    const juce::Colour darkYellow { 0x28D9E360 };
    const juce::Colour blue { 0xFF52B4EB };
    const juce::Colour darkBlue { 0x2852B4EB };
    const juce::Colour red { 0xFFE65758 };
    const juce::Colour darkRed { 0x28E65758 };
    const juce::Colour orange { 0xFFF4824B };
    const juce::Colour darkOrange { 0x28F4824B };
    const juce::Colour green { 0xFF7FEE48 };
    const juce::Colour darkGreen { 0x287FEE48 };
} // namespace Colours
} // namespace korvalith
