#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvalith
{
/** Size and scale of the editor window: the interface is laid out once at width x height units
    and drawn through a uniform scale between minScale and maxScale.
*/
struct Korvalith_EditorInfo
{
    /** The top-level component whose size follows the scale. */
    juce::Component* editorComponent = nullptr;

    int width = 840;
    int height = 426;
    float scale = 1.0f;
    float scaleStep = 0.1f;
    float minScale = 0.8f;
    float maxScale = 2.0f;

    /** Brings a scale into minScale..maxScale; anything not at least minScale (a value that is
        not a number included) becomes minScale.
    */
    float clampScale (float candidate) const noexcept
    {
        if (! (candidate >= minScale))
            return minScale;

        return juce::jmin (candidate, maxScale);
    }

    /** Window width at the current scale, truncated. */
    int scaledWidth() const noexcept { return (int) ((float) width * scale); }

    /** Window height at the current scale, truncated. */
    int scaledHeight() const noexcept { return (int) ((float) height * scale); }
};
} // namespace korvalith
