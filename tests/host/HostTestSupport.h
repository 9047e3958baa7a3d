#pragma once

#include "HostedPlugin.h"
#include "OfflineRenderer.h"
#include "PresetDocument.h"
#include "TestSignals.h"

namespace korvalith::test
{
/** The plug-in loaded from the bundle this build made. */
inline std::unique_ptr<host::HostedPlugin> loadBuiltPlugin (host::ChannelLayout layout,
                                                           double sampleRate = 48000.0,
                                                           int blockSize = 512)
{
    juce::String error;
    auto plugin = host::HostedPlugin::load (juce::File (TERVIX_VST3_BUNDLE), sampleRate, blockSize, layout, error);
    jassert (plugin != nullptr || error.isNotEmpty());
    return plugin;
}
} // namespace korvalith::test
