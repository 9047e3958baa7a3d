#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvalith
{
/** Makes every repaint of a window come out with exactly the pixels of a full repaint.

    The window paints the areas asked for into one image whose origin is the top left of their
    union, and curves and text land on slightly different sub-pixel positions when that origin
    moves: the same button repainted alone and repainted with the whole window can differ in a
    few edge pixels. Installed on the editor as its cached image (which the framework tells of
    every repaint inside it, children's included), this also asks the window for its first pixel
    with each repaint, so that the union always starts where a full repaint starts. It keeps no
    image: painting goes on exactly as without it.
*/
class SameOriginRepaints : public juce::CachedComponentImage
{
public:
    explicit SameOriginRepaints (juce::Component& componentToWatch) :
        component (componentToWatch) {}

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

private:
    void repaintWindowOrigin();

    juce::Component& component;
};
} // namespace korvalith
