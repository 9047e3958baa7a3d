#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace korvalith
{
/** Receives the changes of a parameter bound through a Korvalith_ParameterAttachment.

    Every bound widget derives from its component class first and from this interface second.
*/
class Korvalith_ParameterListener
{
public:
    virtual ~Korvalith_ParameterListener() = default;

    /** Called on the message thread whenever the parameter changes, whoever changed it.

        @param parameter  the bound parameter, so that a widget with several attachments can
                          tell them apart
        @param value      the parameter's value in its own range (not normalised)
    */
    virtual void parameterChanged (juce::RangedAudioParameter* parameter, float value) = 0;
};
} // namespace korvalith
