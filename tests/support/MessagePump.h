#pragma once

#include <juce_events/juce_events.h>

#include "support/FrameworkVersion.h"

namespace testsupport
{
/** Delivers one waiting message (a timer, an asynchronous call, a window event); false when
    none was waiting.
*/
inline bool dispatchNextMessage()
{
    return framework::dispatchNextMessageOnSystemQueue (true);
}

/** Delivers the messages waiting now, at most `limit` of them. */
inline void dispatchPendingMessages (int limit = 50)
{
    for (int i = 0; i < limit; ++i)
        if (! dispatchNextMessage())
            break;
}

/** Runs the message loop on this (the message) thread for a while. */
inline void pumpMessages (int milliseconds = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! dispatchNextMessage())
            juce::Thread::sleep (1);
}

/** Runs the message loop until a condition holds or the time is up; returns the condition. */
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMilliseconds = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition() && juce::Time::getMillisecondCounter() < end)
        if (! dispatchNextMessage())
            juce::Thread::sleep (1);

    return condition();
}
} // namespace testsupport
