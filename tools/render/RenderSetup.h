#pragma once

#include "RenderOptions.h"

namespace korvalith::render
{
/** A failure with the exit code it ends the program with. */
struct Failure
{
    int exitCode = exitFailure;
    juce::String message;
};

/** The input: the file's audio or a built-in signal, at the render's length and sample rate
    (which it settles when the command line left it open).
*/
bool prepareInput (RenderOptions& options, juce::AudioBuffer<float>& input, Failure& failure);

/** Preset, patterns, parameters and bypass, in that order. */
bool applySettings (const RenderOptions& options, host::HostedPlugin& plugin, Failure& failure);
} // namespace korvalith::render
