#include "GateSequencerEngine.h"

namespace korvalith
{
void GateSequencerEngine::prepare (double, int) {}

void GateSequencerEngine::requestReset() noexcept {}

void GateSequencerEngine::process (juce::AudioBuffer<float>& buffer,
                                   int numInputChannels,
                                   int numOutputChannels,
                                   const TransportSnapshot&,
                                   const EngineParameters&,
                                   const PatternBank&,
                                   std::atomic<float>&,
                                   std::atomic<int>&) noexcept
{
    for (int channel = numInputChannels; channel < numOutputChannels; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}
} // namespace korvalith
