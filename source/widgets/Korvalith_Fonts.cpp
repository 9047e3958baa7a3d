#include "Korvalith_Fonts.h"

#include "Korvalith_EmbeddedTypeface.h"
#include "TervixBinaryData.h"

namespace korvalith
{
namespace
{
    /** Makes a font on the typeface of the font data compiled into the module. The bytes go
        straight from memory to the font engine: nothing is written to disk and no installed
        font is asked for.
    */
    juce::Font createEmbeddedFont()
    {
        int size = 0;
        const auto* data = TervixBinaryData::getNamedResource (TervixBinaryData::namedResourceList[0], size);
        jassert (data != nullptr && size > 0);

        return juce::Font (Korvalith_EmbeddedTypeface::create (data, (size_t) size));
    }
} // namespace

namespace Fonts
{
    // Declaration order is initialisation order: every derived font is made from DINosaur.
    const juce::Font DINosaur = createEmbeddedFont();
    const juce::Font label = DINosaur.withPointHeight (11.0f);
    const juce::Font menu = DINosaur.withPointHeight (11.0f);
    const juce::Font pattern = DINosaur.withPointHeight (11.0f);
    const juce::Font time = DINosaur.withPointHeight (12.0f);
    const juce::Font title = DINosaur.withPointHeight (13.0f);
    const juce::Font toggle = DINosaur.withPointHeight (13.0f);
} // namespace Fonts
} // namespace korvalith
