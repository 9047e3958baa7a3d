/*
 * Pins the shared palette and font constants to literal values and checks how they relate to each
 * other. The palette tests compare packed ARGB numbers, first one by one and then as pairs of a
 * hue and its translucent variant. The font tests build a second typeface from the first embedded
 * resource and use it as the reference for name, style, metrics and text width. They then walk the
 * list from allFonts() to require one shared typeface object, and finally tie point sizes to JUCE
 * heights and measured widths.
 */
#include "widgets/Korvalith_Colours.h"
#include "widgets/Korvalith_EmbeddedTypeface.h"
#include "widgets/Korvalith_Fonts.h"

#include "TervixBinaryData.h"

#include <gtest/gtest.h>

namespace
{
using namespace korvalith;

TEST (Palette, EveryColourHasItsArgbValue)
{
    const std::vector<std::pair<juce::Colour, juce::uint32>> table {
        { Colours::background, 0xFF272727 },
        { Colours::black, 0xFF141414 },
        { Colours::darker, 0xFF2F2F2F },
        { Colours::dark, 0xFF363636 },
        { Colours::grey, 0xFF505050 },
        { Colours::light, 0xFF909090 },
        { Colours::white, 0xFFDCDCDC },
        { Colours::yellow, 0xFFD9E360 },
        { Colours::darkYellow, 0x28D9E360 },
        { Colours::blue, 0xFF52B4EB },
        { Colours::darkBlue, 0x2852B4EB },
        { Colours::red, 0xFFE65758 },
        { Colours::darkRed, 0x28E65758 },
        { Colours::orange, 0xFFF4824B },
        { Colours::darkOrange, 0x28F4824B },
        { Colours::green, 0xFF7FEE48 },
        { Colours::darkGreen, 0x287FEE48 },
    };

    // A colour carries no name, so a failure prints its position in the table: "colour 3" is the
    // dark entry.
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ (table[i].first.getARGB(), table[i].second) << "colour " << i;
}

TEST (Palette, DarkVariantsAreTheirHueAtAlpha0x28)
{
    const std::vector<std::pair<juce::Colour, juce::Colour>> pairs {
        { Colours::yellow, Colours::darkYellow },
        { Colours::blue, Colours::darkBlue },
        { Colours::red, Colours::darkRed },
        { Colours::orange, Colours::darkOrange },
        { Colours::green, Colours::darkGreen },
    };

    for (const auto& [hue, dark] : pairs)
    {
        EXPECT_EQ (dark.getAlpha(), 0x28);
        // Dropping the top byte leaves red, green and blue: 0xFFD9E360 and 0x28D9E360 both become
        // 0x00D9E360.
        EXPECT_EQ (dark.getARGB() & 0x00FFFFFFu, hue.getARGB() & 0x00FFFFFFu);
        EXPECT_EQ (hue.getAlpha(), 0xFF);
    }
}

// Pairs each font with a label so that a failure inside a loop says which one broke.
std::vector<std::pair<const char*, juce::Font>> allFonts()
{
    return { { "DINosaur", Fonts::DINosaur },
             { "label", Fonts::label },
             { "menu", Fonts::menu },
             { "pattern", Fonts::pattern },
             { "time", Fonts::time },
             { "title", Fonts::title },
             { "toggle", Fonts::toggle } };
}

TEST (Fonts, EveryFontIsOnTheOneEmbeddedTypeface)
{
    int size = 0;
    // The lookup uses entry 0 of the resource list, so the font has to stay first there. The call
    // also fills in size, which the next step needs.
    const auto* data = TervixBinaryData::getNamedResource (TervixBinaryData::namedResourceList[0], size);
    ASSERT_NE (data, nullptr);
    const auto embedded = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    ASSERT_NE (embedded, nullptr);
    ASSERT_TRUE (embedded->getName().isNotEmpty());

    // A family that no installed default font would report.
    EXPECT_NE (embedded->getName(), juce::Font().getTypefaceName());

    // Serves as the identity that the fonts in the loop below are compared with.
    auto* shared = Fonts::DINosaur.getTypefacePtr().get();

    // The rendering is done by the framework typeface made from the same embedded bytes.
    auto* embeddedFace = dynamic_cast<Korvalith_EmbeddedTypeface*> (shared);
    ASSERT_NE (embeddedFace, nullptr);
    EXPECT_EQ (embeddedFace->getRenderingTypeface()->getName(), embedded->getName());
    EXPECT_EQ (embeddedFace->getRenderingTypeface()->getStyle(), embedded->getStyle());
    EXPECT_FLOAT_EQ (embeddedFace->getHeightToPointsFactor(), embedded->getHeightToPointsFactor());
    EXPECT_FLOAT_EQ (embeddedFace->getStringWidth ("Tervix v3"), embedded->getStringWidth ("Tervix v3"));

    for (const auto& [name, font] : allFonts())
    {
        EXPECT_EQ (font.getTypefaceName(), embedded->getName()) << name;
        EXPECT_EQ (font.getTypefacePtr()->getName(), embedded->getName()) << name;
        // Stricter than the name checks: two typefaces made separately from the same bytes would
        // agree on the name but fail here.
        EXPECT_EQ (font.getTypefacePtr().get(), shared) << name << " shares the one typeface";
        EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f) << name;
    }
}

TEST (Fonts, SizesFollowTheirPointHeights)
{
    // This one is checked by its JUCE height, while the table below uses heights in points.
    EXPECT_FLOAT_EQ (Fonts::DINosaur.getHeight(), 14.0f);

    const std::vector<std::pair<juce::Font, float>> points {
        { Fonts::label, 11.0f },
        { Fonts::menu, 11.0f },
        { Fonts::pattern, 11.0f },
        { Fonts::time, 12.0f },
        { Fonts::title, 13.0f },
        { Fonts::toggle, 13.0f },
    };

    // The point height is calculated from the JUCE height and a typeface factor, so a small
    // rounding error is allowed.
    for (const auto& [font, pointHeight] : points)
        EXPECT_NEAR (font.getHeightInPoints(), pointHeight, 1.0e-4f);

    EXPECT_FLOAT_EQ (Fonts::label.getHeight(), Fonts::menu.getHeight());
    EXPECT_FLOAT_EQ (Fonts::label.getHeight(), Fonts::pattern.getHeight());
    EXPECT_FLOAT_EQ (Fonts::title.getHeight(), Fonts::toggle.getHeight());
    EXPECT_LT (Fonts::label.getHeight(), Fonts::time.getHeight());
    EXPECT_LT (Fonts::time.getHeight(), Fonts::title.getHeight());

    // Text really renders with the embedded glyphs: a wider string measures wider.
    EXPECT_GT (Fonts::title.getStringWidthFloat ("Tervix"), Fonts::label.getStringWidthFloat ("Tervix"));
    // Rules out a zero width, with which the comparison above could still pass.
    EXPECT_GT (Fonts::label.getStringWidthFloat ("Tervix"), 0.0f);
}
} // namespace
