#include "SameOriginRepaints.h"

namespace korvalith
{
void SameOriginRepaints::paint (juce::Graphics& g)
{
    // What the framework paints for a component without a cached image.
    component.paintEntireComponent (g, false);
}

bool SameOriginRepaints::invalidateAll()
{
    repaintWindowOrigin();
    return true;
}

bool SameOriginRepaints::invalidate (const juce::Rectangle<int>&)
{
    repaintWindowOrigin();
    return true;
}

void SameOriginRepaints::repaintWindowOrigin()
{
    // Straight to the window, in its own pixels: nothing here repaints the component again.
    if (auto* peer = component.getPeer())
        peer->repaint ({ 0, 0, 1, 1 });
}
} // namespace korvalith
