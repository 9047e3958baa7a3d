#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace korvalith::host
{
/** Built-in input signals, so a render needs no audio file. */
enum class TestSignal
{
    chord, ///< a sustained minor chord, slightly wider in stereo: the gate is easy to hear on it
    noise, ///< white noise at -12 dBFS
    sine,  ///< a 220 Hz sine at -6 dBFS
    dc     ///< a constant 1.0: the output then shows the plug-in's gain itself
};

/** "chord", "noise", "sine", "dc". */
juce::String getSignalName (TestSignal signal);
bool parseSignalName (const juce::String& text, TestSignal& signal);
juce::StringArray getSignalNames();

/** Fills `destination` (its channels, its length) with the signal; the same arguments always
    give the same samples.
*/
void generateTestSignal (TestSignal signal, double sampleRate, juce::AudioBuffer<float>& destination);
} // namespace korvalith::host
