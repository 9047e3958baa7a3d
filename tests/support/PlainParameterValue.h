#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testsupport
{
/** Sets a parameter to a value in its own range as a host's automation does: through its
    normalised value, with the host and the parameter's listeners told.
*/
inline void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

/** The same for the parameter of that identifier, which must be one of the tree's. */
inline void setPlainValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& identifier, float plainValue)
{
    auto* parameter = parameters.getParameter (identifier);
    jassert (parameter != nullptr);
    setPlainValue (*parameter, plainValue);
}
} // namespace testsupport
