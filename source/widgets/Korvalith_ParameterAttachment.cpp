#include "Korvalith_ParameterAttachment.h"

#include <cmath>
#include <limits>

namespace korvalith
{
/** Every live bound attachment of the process and the number of collectors that deliver their
    changes. Message thread only, except for reading the number of collectors.
*/
class Korvalith_ParameterAttachment::Registry
{
public:
    void add (Korvalith_ParameterAttachment& attachment) { attachments.add (&attachment); }
    void remove (Korvalith_ParameterAttachment& attachment) { attachments.removeFirstMatchingValue (&attachment); }

    void addCollector() { ++collectors; }
    void removeCollector() { --collectors; }
    bool hasCollector() const noexcept { return collectors.load() > 0; }

    bool deliverPendingChanges()
    {
        // A listener may destroy attachments while it is told: one skipped by the shift keeps
        // its flag and is delivered at the next tick.
        auto delivered = false;

        for (int i = 0; i < attachments.size(); ++i)
            delivered = attachments.getUnchecked (i)->deliverIfPending() || delivered;

        return delivered;
    }

private:
    juce::Array<Korvalith_ParameterAttachment*> attachments;
    std::atomic<int> collectors { 0 };
};

//==============================================================================
Korvalith_ParameterAttachment::Collector::Collector()
{
    registry->addCollector();
}

Korvalith_ParameterAttachment::Collector::~Collector()
{
    registry->removeCollector();
}

bool Korvalith_ParameterAttachment::Collector::deliverPendingChanges()
{
    return registry->deliverPendingChanges();
}

//==============================================================================
Korvalith_ParameterAttachment::Korvalith_ParameterAttachment (juce::AudioProcessorValueTreeState& parameterState,
                                                              juce::String parameterID) :
    parameter (parameterState.getParameter (parameterID))
{
    if (parameter != nullptr)
    {
        registry->add (*this);
        parameter->addListener (this);
    }
}

Korvalith_ParameterAttachment::~Korvalith_ParameterAttachment()
{
    // A widget destroyed in the middle of a gesture must not leave the host's gesture open
    // (touch automation would stay latched).
    endOpenGestures();

    // The parameter calls its listeners under its listener lock, so once this returns no
    // change can raise the flag any more; leaving the registry drops a pending delivery.
    if (parameter != nullptr)
    {
        parameter->removeListener (this);
        registry->remove (*this);
    }

    cancelPendingUpdate();

    listener = nullptr;
}

void Korvalith_ParameterAttachment::setListener (Korvalith_ParameterListener* newListener)
{
    listener = newListener;

    if (parameter == nullptr || listener == nullptr)
        return;

    if (isOnMessageThread())
    {
        changePending.store (false);
        deliver (parameter->getValue());
    }
    else
    {
        changePending.store (true);

        if (! registry->hasCollector())
            triggerAsyncUpdate();
    }
}

void Korvalith_ParameterAttachment::setNormalisedValue (float normalised)
{
    if (parameter == nullptr)
        return;

    // Clamped and snapped to a legal value, then normalised again.
    const auto snapped = parameter->convertTo0to1 (parameter->convertFrom0to1 (normalised));

    if (approximatelyEqual (snapped, parameter->getValue()))
        return;

    parameter->setValueNotifyingHost (snapped);
}

void Korvalith_ParameterAttachment::sendBeginGesture()
{
    if (parameter == nullptr)
        return;

    ++openGestures;
    parameter->beginChangeGesture();
}

void Korvalith_ParameterAttachment::sendEndGesture()
{
    if (parameter == nullptr || openGestures == 0)
        return;

    --openGestures;
    parameter->endChangeGesture();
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

void Korvalith_ParameterAttachment::parameterValueChanged (int, float newValue)
{
    // On the audio thread this must stay a single atomic store: the message thread collects it.
    // (The framework's own test for the message thread takes a lock in some versions.)
    if (isOnMessageThread())
    {
        changePending.store (false);
        deliver (newValue);
    }
    else
    {
        changePending.store (true, std::memory_order_release);

        // No collector (a widget outside an editor): the change is posted as a message instead.
        if (! registry->hasCollector())
            triggerAsyncUpdate();
    }
}

bool Korvalith_ParameterAttachment::deliverIfPending()
{
    if (! changePending.exchange (false, std::memory_order_acquire))
        return false;

    deliver (parameter->getValue());
    return true;
}

void Korvalith_ParameterAttachment::handleAsyncUpdate()
{
    deliverIfPending();
}

void Korvalith_ParameterAttachment::deliver (float normalised)
{
    if (listener != nullptr)
        listener->parameterChanged (parameter, parameter->convertFrom0to1 (normalised));
}
} // namespace korvalith
