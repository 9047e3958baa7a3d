#pragma once

#include <juce_graphics/juce_graphics.h>

#include <mutex>

namespace korvalith
{
/** The typeface of the font data compiled into the module.

    The fonts are process-wide constants made while the module loads, when the framework's
    own static objects may not exist yet; the framework's font engine cannot be started then.
    So this typeface reads only the family, style and ascent from the font data at once (with
    FreeType directly, which needs nothing else), which is all a juce::Font needs to be built.
    The framework typeface for the same bytes (juce::Typeface::createSystemTypefaceFor) is
    made on first use, when text is first measured or drawn, and does all the work from then on;
    it is let go when the framework shuts down (and made again if the framework starts again),
    so that it never outlives the framework's font engine.
*/
class Korvalith_EmbeddedTypeface : public juce::Typeface
{
public:
    /** The data must stay valid for the typeface's whole life (it is the module's own). */
    static juce::Typeface::Ptr create (const void* fontData, size_t fontDataSize);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;
    bool isHinted() const override;

    /** The framework typeface that renders this one; made on the first call. */
    juce::Typeface::Ptr getRenderingTypeface() const;

private:
    Korvalith_EmbeddedTypeface (const juce::String& typefaceFamily,
                                const juce::String& typefaceStyle,
                                float normalisedAscent,
                                const void* fontData,
                                size_t fontDataSize);

    class RenderingTypefaceRelease;
    void releaseRenderingTypeface();

    const float ascent;
    const void* const data;
    const size_t dataSize;

    mutable std::mutex renderingTypefaceLock;
    mutable juce::Typeface::Ptr renderingTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_EmbeddedTypeface)
};
} // namespace korvalith
