#pragma once

#include "HostedPlugin.h"
#include "OfflineRenderer.h"
#include "PresetDocument.h"
#include "TestSignals.h"

#include "support/BuiltBundles.h"

namespace korvalith::test
{
/** The plug-in loaded from the bundle this build made. */
inline std::unique_ptr<host::HostedPlugin> loadBuiltPlugin (host::ChannelLayout layout,
                                                            double sampleRate = 48000.0,
                                                            int blockSize = 512)
{
    juce::String error;
    auto plugin = host::HostedPlugin::load (juce::File (testsupport::vst3BundlePath()), sampleRate, blockSize, layout, error);
    jassert (plugin != nullptr || error.isNotEmpty());
    return plugin;
}
} // namespace korvalith::test

#include "GateScenarios.h"

namespace korvalith::test
{
/** A state document that holds only patterns: the bank's start values with `values` applied.
    The plug-in keeps its parameters and current preset when it reads it.
*/
juce::MemoryBlock makeBankDocument (const std::vector<BankValue>& values);

/** Output channels of a render, one vector each. */
using Channels = std::vector<std::vector<float>>;

/** Renders a scenario through the built bundle, one hosted block per scenario block. */
Channels renderThroughBundle (const Scenario& scenario);

/** Renders a scenario through the engine directly, in the reference program. */
Channels renderThroughEngine (const Scenario& scenario, juce::String& error);

/** The first sample where two renders differ, as text; empty when they are identical. */
juce::String describeFirstDifference (const Channels& expected, const Channels& actual);

/** The input samples of a scenario, channel by channel, as a buffer. */
juce::AudioBuffer<float> makeInputBuffer (const Scenario& scenario);
} // namespace korvalith::test
