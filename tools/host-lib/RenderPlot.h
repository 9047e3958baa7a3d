#pragma once

#include "OfflineRenderer.h"

#include <juce_graphics/juce_graphics.h>

namespace korvalith::host
{
/** Draws a render as three lanes over time: the input, the plug-in's gain and the output, with
    a beat and bar grid. `gain` has one channel (or is empty, which leaves its lane blank).
*/
juce::Image drawRenderPlot (const juce::AudioBuffer<float>& input,
                            const juce::AudioBuffer<float>& gain,
                            const juce::AudioBuffer<float>& output,
                            double sampleRate,
                            const TransportSettings& transport,
                            const juce::String& title);

/** Writes an image as a PNG file. Returns false with a message when it cannot. */
bool writePngFile (const juce::Image& image, const juce::File& file, juce::String& error);
} // namespace korvalith::host
