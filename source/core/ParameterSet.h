#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace korvalith
{
/** Unit of a parameter; chooses the value text of continuous parameters. */
enum class ParameterUnit
{
    Millisecond = 5,
    Percent = 6
};

/** Shape of a continuous parameter's normalised range. */
enum class ParameterMapping
{
    Linear = 0,
    Quadratic = 1,
    BipolarQuadratic = 2,
    Cubic = 3
};

//==============================================================================
/** Range mappings: map takes a normalised 0..1 value to the range, unmap the reverse. */
float korvalithLinearMapFunction (float rangeStart, float rangeEnd, float normalised);
float korvalithLinearUnMapFunction (float rangeStart, float rangeEnd, float value);
float korvalithQuadraticMapFunction (float rangeStart, float rangeEnd, float normalised);
float korvalithQuadraticUnMapFunction (float rangeStart, float rangeEnd, float value);
float korvalithBipolarQuadraticMapFunction (float rangeStart, float rangeEnd, float normalised);
float korvalithBipolarQuadraticUnMapFunction (float rangeStart, float rangeEnd, float value);
float korvalithCubicMapFunction (float rangeStart, float rangeEnd, float normalised);
float korvalithCubicUnMapFunction (float rangeStart, float rangeEnd, float value);

//==============================================================================
/** Value texts. They ignore maximumLength and always use a decimal point. */
juce::String createTextValue (float value, int maximumLength);
juce::String createPercentValue (float value, int maximumLength);
juce::String createMillisecondValue (float value, int maximumLength);

//==============================================================================
/** Creates an integer parameter whose text is the plain whole number. */
std::unique_ptr<juce::AudioParameterInt> createIntegerParameter (int versionHint,
                                                                 juce::String parameterID,
                                                                 juce::String name,
                                                                 juce::Range<int> range,
                                                                 int defaultValue,
                                                                 ParameterUnit unit);

/** Creates a continuous parameter with the given mapping and the unit's value text. */
std::unique_ptr<juce::AudioParameterFloat> createContinuousParameter (int versionHint,
                                                                      juce::String parameterID,
                                                                      juce::String name,
                                                                      juce::Range<float> range,
                                                                      float defaultValue,
                                                                      ParameterUnit unit,
                                                                      ParameterMapping mapping);

/** Adds the plug-in's eight parameters to a value tree state, in host order, then gives the
    state its "Parameters" tree.
*/
void addPluginParameters (juce::AudioProcessorValueTreeState& parameters);
} // namespace korvalith
