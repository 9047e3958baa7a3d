#include "Korvalith_ParameterAttachment.h"

#include <cmath>
#include <limits>

namespace korvalith
{
Korvalith_ParameterAttachment::Korvalith_ParameterAttachment (juce::AudioProcessorValueTreeState& parameterState,
                                                              juce::String parameterID) :
    parameter (parameterState.getParameter (parameterID))
{
    if (parameter != nullptr)
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter,
            [this] (float value)
            { parameterChangeCallback (value); },
            nullptr);
}

Korvalith_ParameterAttachment::~Korvalith_ParameterAttachment()
{
    // A widget destroyed in the middle of a gesture must not leave the host's gesture open
    // (touch automation would stay latched).
    endOpenGestures();

    // The framework attachment leaves the parameter's listeners and cancels its pending
    // update, so nothing can reach the listener after this.
    attachment.reset();
    listener = nullptr;
}

void Korvalith_ParameterAttachment::setListener (Korvalith_ParameterListener* newListener)
{
    listener = newListener;

    if (attachment != nullptr && listener != nullptr)
        attachment->sendInitialUpdate();
}

void Korvalith_ParameterAttachment::setNormalisedValue (float normalised)
{
    if (attachment == nullptr)
        return;

    const auto denormalised = parameter->convertFrom0to1 (normalised);

    // The framework attachment compares exactly in some versions of the framework; the
    // tolerance is applied here so that every build sends the same changes.
    if (approximatelyEqual (parameter->convertTo0to1 (denormalised), parameter->getValue()))
        return;

    attachment->setValueAsPartOfGesture (denormalised);
}

void Korvalith_ParameterAttachment::sendBeginGesture()
{
    if (attachment == nullptr)
        return;

    ++openGestures;
    attachment->beginGesture();
}

void Korvalith_ParameterAttachment::sendEndGesture()
{
    if (attachment == nullptr || openGestures == 0)
        return;

    --openGestures;
    attachment->endGesture();
}

void Korvalith_ParameterAttachment::endOpenGestures()
{
    while (openGestures > 0)
        sendEndGesture();
}

juce::String Korvalith_ParameterAttachment::getParameterID() const
{
    return parameter != nullptr ? parameter->getParameterID() : juce::String();
}

bool Korvalith_ParameterAttachment::approximatelyEqual (float a, float b) noexcept
{
    const auto difference = std::abs (a - b);

    return difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

void Korvalith_ParameterAttachment::parameterChangeCallback (float value)
{
    if (listener != nullptr)
        listener->parameterChanged (parameter, value);
}
} // namespace korvalith
