#pragma once

#include "Korvalith_ParameterListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace korvalith
{
/** Binds one widget to one host parameter.

    The parameter is found by ID in the processor's parameter state. A widget sets it from a
    normalised value inside gestures that it opens and closes itself, and hears about every
    change (its own, the host's, a preset load's) through Korvalith_ParameterListener, always
    on the message thread. An ID that names no parameter leaves the attachment unbound: then
    every call does nothing.

    A change made on the message thread is delivered inside the call that made it. A change
    made on another thread (the host's automation on its audio thread) while a Collector exists
    (an editor is open) only raises the attachment's atomic flag there: no lock, no message, no
    system call of this class's; the collector's next tick (the editor's refresh timer)
    delivers each parameter's latest value once. A widget outside any editor, with no collector
    in the process, has such a change posted to the message thread as a message instead.
*/
class Korvalith_ParameterAttachment : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
    class Registry;

public:
    /** Looks the parameter up; nothing is sent to anybody yet. Message thread only, as is
        everything but the parameter's own change notification: the thread that constructs the
        attachment is the one it delivers on.
    */
    Korvalith_ParameterAttachment (juce::AudioProcessorValueTreeState& state, juce::String parameterID);

    /** Ends every gesture still open and stops all deliveries, including one that is still
        pending.
    */
    ~Korvalith_ParameterAttachment() override;

    /** Sets the widget to notify. A non-null listener of a bound attachment at once receives
        the parameter's current value (synchronously on the message thread, otherwise later on
        it). Null only clears the listener.
    */
    void setListener (Korvalith_ParameterListener* newListener);

    /** Sets the parameter from a normalised value, clamped to 0..1 and snapped to the
        parameter's legal values. Nothing is sent when the result approximately equals the
        current value. Opens and closes no gesture.
    */
    void setNormalisedValue (float normalised);

    /** Begins a change gesture on the parameter. */
    void sendBeginGesture();

    /** Ends the gesture opened last; does nothing when none is open, so that every end the
        host hears closes a begin.
    */
    void sendEndGesture();

    /** Ends every gesture still open (a widget that loses its mouse in the middle of one). */
    void endOpenGestures();

    /** The bound parameter, or null. */
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    /** The bound parameter's ID, or an empty string when unbound. */
    juce::String getParameterID() const;

    /** True when the ID named a parameter of the state. */
    bool isBound() const noexcept { return parameter != nullptr; }

    /** True when two normalised values count as the same parameter value: a difference of at
        most the smallest normal float, or at most a float epsilon relative to the larger one.
    */
    static bool approximatelyEqual (float a, float b) noexcept;

    /** The message thread's collection of changes made elsewhere, owned by whatever ticks
        anyway (an editor). While at least one collector exists, changes made off the message
        thread are not posted, and deliverPendingChanges() delivers those of every attachment of
        the process. Message thread only.
    */
    class Collector
    {
    public:
        Collector();
        ~Collector();

        /** Delivers, for every attachment whose parameter changed off the message thread since
            the last delivery, the parameter's current value to its listener. True when it
            delivered any.
        */
        bool deliverPendingChanges();

    private:
        juce::SharedResourcePointer<Registry> registry;

        JUCE_DECLARE_NON_COPYABLE (Collector)
    };

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;

    bool isOnMessageThread() const noexcept { return juce::Thread::getCurrentThreadId() == messageThread; }

    /** Delivers the parameter's current value if a change is pending; true when it did. */
    bool deliverIfPending();
    void deliver (float normalised);

    juce::RangedAudioParameter* parameter = nullptr;
    Korvalith_ParameterListener* listener = nullptr;
    int openGestures = 0;
    const juce::Thread::ThreadID messageThread = juce::Thread::getCurrentThreadId();
    std::atomic<bool> changePending { false };
    juce::SharedResourcePointer<Registry> registry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_ParameterAttachment)
};
} // namespace korvalith
