/*
 * Wraps font bytes in a typeface that answers metric queries from values read once, and hands
 * glyph work to a framework typeface made on demand. create() reads the names and ascent with
 * FreeType and stores them beside the caller's data pointer. The first measuring or drawing call
 * goes through getRenderingTypeface(), which makes the framework typeface under a lock and
 * registers a shutdown object that drops it again. The bytes are read a second time then, so they
 * must still be valid.
 */
#include "Korvalith_EmbeddedTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace korvalith
{
namespace
{
    /** What a juce::Font needs of a typeface before it is drawn. */
    struct FaceDescription
    {
        juce::String family;
        juce::String style;
        float normalisedAscent = 0.8f;
    };

    /** Reads the description from the font data, as the framework's font engine does: the
        ascent is the ascender over the whole ascender-to-descender height.
    */
    FaceDescription describeFace (const void* fontData, size_t fontDataSize)
    {
        // Each failure below returns these defaults: empty names and an ascent of 0.8.
        FaceDescription description;
        FT_Library library = nullptr;

        if (fontData == nullptr || fontDataSize == 0 || FT_Init_FreeType (&library) != 0)
            return description;

        FT_Face face = nullptr;

        if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (fontData), (FT_Long) fontDataSize, 0, &face) == 0)
        {
            description.family = juce::String (face->family_name);
            description.style = juce::String (face->style_name);

            // FreeType's descender is normally negative, so the subtraction adds the two parts:
            // 800 and -200 give 800 / 1000 = 0.8. A zero height keeps the default instead of
            // dividing by zero.
            if (face->ascender - face->descender != 0)
                description.normalisedAscent = (float) face->ascender / (float) (face->ascender - face->descender);

            // The face belongs to the library, so it is released first.
            FT_Done_Face (face);
        }

        FT_Done_FreeType (library);
        return description;
    }
} // namespace

juce::Typeface::Ptr Korvalith_EmbeddedTypeface::create (const void* fontData, size_t fontDataSize)
{
    const auto description = describeFace (fontData, fontDataSize);

    return new Korvalith_EmbeddedTypeface (description.family,
                                           description.style,
                                           description.normalisedAscent,
                                           fontData,
                                           fontDataSize);
}

Korvalith_EmbeddedTypeface::Korvalith_EmbeddedTypeface (const juce::String& typefaceFamily,
                                                        const juce::String& typefaceStyle,
                                                        float normalisedAscent,
                                                        const void* fontData,
                                                        size_t fontDataSize) :
    juce::Typeface (typefaceFamily, typefaceStyle),
    ascent (normalisedAscent),
    data (fontData),
    dataSize (fontDataSize)
{
}

/** Lets the rendering typeface go when the framework shuts down. */
class Korvalith_EmbeddedTypeface::RenderingTypefaceRelease : private juce::DeletedAtShutdown
{
public:
    // The counted reference keeps the owner alive until shutdown, even if no font uses it any
    // more. The cast is needed because the object is made in a const method.
    explicit RenderingTypefaceRelease (const Korvalith_EmbeddedTypeface& owner) :
        typeface (const_cast<Korvalith_EmbeddedTypeface*> (&owner))
    {
    }

    ~RenderingTypefaceRelease() override
    {
        // The typeface member is destroyed only after this body, so the owner and its mutex still
        // exist while the lock is held.
        if (auto* embedded = dynamic_cast<Korvalith_EmbeddedTypeface*> (typeface.get()))
            embedded->releaseRenderingTypeface();
    }

private:
    juce::Typeface::Ptr typeface;
};

juce::Typeface::Ptr Korvalith_EmbeddedTypeface::getRenderingTypeface() const
{
    // Covers both the test and the creation, so two threads asking at once share one typeface and
    // one release object. The pointer is returned by value and stays usable after a release.
    const std::lock_guard<std::mutex> lock (renderingTypefaceLock);

    if (renderingTypeface == nullptr)
    {
        renderingTypeface = juce::Typeface::createSystemTypefaceFor (data, dataSize);
        // Not stored here: the DeletedAtShutdown base registers the object, and the framework
        // deletes it at shutdown.
        new RenderingTypefaceRelease (*this);
    }

    return renderingTypeface;
}

void Korvalith_EmbeddedTypeface::releaseRenderingTypeface()
{
    const std::lock_guard<std::mutex> lock (renderingTypefaceLock);
    renderingTypeface = nullptr;
}

float Korvalith_EmbeddedTypeface::getAscent() const
{
    return ascent;
}

float Korvalith_EmbeddedTypeface::getDescent() const
{
    return 1.0f - ascent;
}

float Korvalith_EmbeddedTypeface::getHeightToPointsFactor() const
{
    // The same value the framework typeface reports, known without starting it.
    return ascent;
}

float Korvalith_EmbeddedTypeface::getStringWidth (const juce::String& text)
{
    return getRenderingTypeface()->getStringWidth (text);
}

// The glyph numbers are those of the rendering typeface, which is why the outline and edge table
// calls must go to the same one.
void Korvalith_EmbeddedTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    getRenderingTypeface()->getGlyphPositions (text, glyphs, xOffsets);
}

bool Korvalith_EmbeddedTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    return getRenderingTypeface()->getOutlineForGlyph (glyphNumber, path);
}

juce::EdgeTable* Korvalith_EmbeddedTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    return getRenderingTypeface()->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
}

bool Korvalith_EmbeddedTypeface::isHinted() const
{
    return getRenderingTypeface()->isHinted();
}
} // namespace korvalith
