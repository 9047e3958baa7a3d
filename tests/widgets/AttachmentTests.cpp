/*
 * Checks how a parameter attachment carries values between a parameter, one listener and the host.
 * Edits made through the attachment must reach the listener inside the call, while changes from
 * another thread must wait for the message loop or for a Collector's tick. The tests drive the
 * parameter from the host's side or through the attachment, then compare what the listener and the
 * host recorder noted. Attaching a listener delivers the current value at once, so tests that
 * count later calls clear the recordings first.
 */
#include "WidgetTestSupport.h"
#include "core/ExactlyEqual.h"

#include "widgets/Korvalith_ParameterAttachment.h"
#include "widgets/Korvalith_Slider.h"

#include <thread>

namespace
{
using namespace widgettest;
using korvalith::Korvalith_ParameterAttachment;

/** A listener that records what it is told and on which thread. */
struct RecordingListener : public korvalith::Korvalith_ParameterListener
{
    void parameterChanged (juce::RangedAudioParameter* parameter, float value) override
    {
        // The thread is noted during the call, as it can't be found out afterwards. The list has
        // no lock: tests that start a thread join it before they read.
        calls.push_back ({ parameter, value, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }

    struct Call
    {
        juce::RangedAudioParameter* parameter;
        float value;
        bool onMessageThread;
    };

    std::vector<Call> calls;
};

// Members are built in this order and destroyed in reverse: the host recorder needs the processor
// first. The attachments are locals of the test bodies, so they go before the listener and the
// processor they refer to.
struct AttachmentTest : public ::testing::Test
{
    ParameterProcessor processor;
    HostRecorder host { processor };
    RecordingListener listener;
};

TEST_F (AttachmentTest, SetListenerDeliversTheCurrentValueAtOnceAndNothingBefore)
{
    // Set before the attachment exists, so the 7 delivered below must be read from the parameter
    // and can't be a change the attachment overheard.
    processor.setFromHost (korvalith::kParameter_SequencerRateN, 7.0f);

    Korvalith_ParameterAttachment attachment (processor.state, korvalith::kParameter_SequencerRateN);
    EXPECT_TRUE (listener.calls.empty());

    attachment.setListener (&listener);
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0].parameter, &processor.parameter (korvalith::kParameter_SequencerRateN));
    EXPECT_FLOAT_EQ (listener.calls[0].value, 7.0f);
    EXPECT_TRUE (listener.calls[0].onMessageThread);

    // Clearing the listener sends nothing and silences later changes.
    attachment.setListener (nullptr);
    processor.setFromHost (korvalith::kParameter_SequencerRateN, 3.0f);
    // Gives a wrongly posted update the chance to arrive; without it the count below would prove
    // nothing.
    pumpMessages();
    EXPECT_EQ (listener.calls.size(), 1u);
}

TEST_F (AttachmentTest, OwnEditIsDeliveredInsideTheCallAndReachesTheHostInsideTheGesture)
{
    Korvalith_ParameterAttachment attachment (processor.state, korvalith::kParameter_SequencerRateD);
    attachment.setListener (&listener);
    listener.calls.clear();
    host.clear();

    auto& denominator = processor.parameter (korvalith::kParameter_SequencerRateD);

    attachment.sendBeginGesture();
    attachment.setNormalisedValue (denominator.convertTo0to1 (24.0f));
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_FLOAT_EQ (listener.calls[0].value, 24.0f);
    attachment.sendEndGesture();

    // The order matters as much as the content: the value has to lie between the begin and the end
    // of the gesture for the host to take it as one edit.
    EXPECT_EQ (host.script (korvalith::kParameter_SequencerRateD), (Script { "B", number (24.0f), "E" }));
}

// The normalised range ends at 0 and 1: 1.7 becomes 1, which is a lag of 200, and -0.2 becomes 0,
// which is a lag of 1.
TEST_F (AttachmentTest, ValuesOutsideTheUnitRangeAreClampedToTheLimits)
{
    Korvalith_ParameterAttachment attachment (processor.state, korvalith::kParameter_GateLag);
    attachment.setListener (&listener);

    attachment.setNormalisedValue (1.7f);
    EXPECT_FLOAT_EQ (processor.valueOf (korvalith::kParameter_GateLag), 200.0f);
    EXPECT_FLOAT_EQ (listener.calls.back().value, 200.0f);

    attachment.setNormalisedValue (-0.2f);
    EXPECT_FLOAT_EQ (processor.valueOf (korvalith::kParameter_GateLag), 1.0f);
    EXPECT_FLOAT_EQ (listener.calls.back().value, 1.0f);
}

TEST_F (AttachmentTest, NothingIsSentWhenTheSnappedValueIsTheCurrentOne)
{
    processor.setFromHost (korvalith::kParameter_SequencerRateN, 5.0f);

    Korvalith_ParameterAttachment attachment (processor.state, korvalith::kParameter_SequencerRateN);
    attachment.setListener (&listener);
    listener.calls.clear();
    host.clear();

    // A third of a step is less than half of one, so snapping leads back to 5 and not to 4 or 6.
    // The comparison has to be made after snapping, or the two shifted values would count as
    // changes.
    auto& numerator = processor.parameter (korvalith::kParameter_SequencerRateN);
    const auto five = numerator.convertTo0to1 (5.0f);

    // Within a third of a step of 5 on either side: still 5.
    for (const auto normalised : { five, five + 0.02f, five - 0.02f })
        attachment.setNormalisedValue (normalised);

    EXPECT_TRUE (listener.calls.empty());
    EXPECT_TRUE (host.events().empty());
    EXPECT_FLOAT_EQ (processor.valueOf (korvalith::kParameter_SequencerRateN), 5.0f);
}

TEST_F (AttachmentTest, ValuesThatDifferOnlyByRoundingCountAsEqual)
{
    // A value a float step or two from the stored one that, after the trip through the
    // parameter's own range, comes back a float step off the stored value: rounding, not a
    // change, so nothing may be sent (an exact comparison would send it).
    struct Found
    {
        juce::String id;
        float stored = -1.0f, sent = -1.0f;
    } found;

    // Searches for a suitable value instead of fixing one, since the rounding depends on each
    // parameter's range. A negative stored value means nothing found yet, which also stops both
    // inner loops after the first hit.
    for (const auto& id : { korvalith::kParameter_GateLag, korvalith::kParameter_SequencerSwing, korvalith::kParameter_GateTime })
    {
        auto& p = processor.parameter (id);

        for (int i = 1; i < 1000 && found.stored < 0.0f; ++i)
        {
            p.setValueNotifyingHost ((float) i / 1000.0f);
            // Read back rather than taken from i, because the parameter may hold a slightly
            // different value from the one it was given.
            const auto stored = p.getValue();
            auto candidate = stored;

            // Tries the stored value itself and then the next two floats above it.
            for (int k = 0; k < 3 && found.stored < 0.0f; ++k, candidate = std::nextafter (candidate, 2.0f))
            {
                const auto roundTrip = p.convertTo0to1 (p.convertFrom0to1 (candidate));

                if (! korvalith::exactlyEqual (roundTrip, stored) && Korvalith_ParameterAttachment::approximatelyEqual (roundTrip, stored))
                    found = { id, stored, candidate };
            }
        }

        if (found.stored >= 0.0f)
            break;
    }

    ASSERT_GE (found.stored, 0.0f) << "no value found that is off by rounding only";

    auto& parameter = processor.parameter (found.id);
    parameter.setValueNotifyingHost (found.stored);

    Korvalith_ParameterAttachment attachment (processor.state, found.id);
    attachment.setListener (&listener);
    listener.calls.clear();
    // Also drops the many host events the search above has caused.
    host.clear();

    attachment.setNormalisedValue (found.sent);
    EXPECT_TRUE (listener.calls.empty());
    EXPECT_TRUE (host.events().empty());
    EXPECT_EQ (parameter.getValue(), found.stored);

    // A real change, however small, goes through.
    attachment.setNormalisedValue (found.stored + 1.0e-4f);
    EXPECT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (host.count (HostRecorder::Kind::value), 1u);

    // The limits of the comparison: the next float after 0.5 is about 6e-8 away and counts as
    // equal, while 1e-6 is some 17 float steps and does not. At zero the smallest normal float,
    // about 1.2e-38, still counts as equal, but 1e-30 does not.
    EXPECT_TRUE (Korvalith_ParameterAttachment::approximatelyEqual (0.5f, std::nextafter (0.5f, 1.0f)));
    EXPECT_TRUE (Korvalith_ParameterAttachment::approximatelyEqual (0.0f, std::numeric_limits<float>::min()));
    EXPECT_FALSE (Korvalith_ParameterAttachment::approximatelyEqual (0.5f, 0.5f + 1.0e-6f));
    EXPECT_FALSE (Korvalith_ParameterAttachment::approximatelyEqual (0.0f, 1.0e-30f));
}

TEST_F (AttachmentTest, ChangesFromAnotherThreadArriveOnceOnTheMessageThreadWithTheLatestValue)
{
    Korvalith_ParameterAttachment attachment (processor.state, korvalith::kParameter_GateTime);
    attachment.setListener (&listener);
    listener.calls.clear();

    std::thread automation ([this]
                            {
                                for (const auto value : { 10.0f, 20.0f, 30.0f, 42.0f })
                                    processor.setFromHost (korvalith::kParameter_GateTime, value); });
    // With the thread joined, all four values are set before the message loop runs, so exactly one
    // delivery, with the last value of 42, can be expected.
    automation.join();

    // Nothing is delivered on the other thread, and nothing before the message loop runs.
    EXPECT_TRUE (listener.calls.empty());

    pumpMessages();
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_TRUE (listener.calls[0].onMessageThread);
    EXPECT_FLOAT_EQ (listener.calls[0].value, 42.0f);

    // A second run of the loop would bring up an update that had been posted twice.
    pumpMessages();
    EXPECT_EQ (listener.calls.size(), 1u);
}

TEST_F (AttachmentTest, WhileACollectorExistsItsTicksDeliverTheChangesOfEveryAttachment)
{
    Korvalith_ParameterAttachment time (processor.state, korvalith::kParameter_GateTime);
    Korvalith_ParameterAttachment lag (processor.state, korvalith::kParameter_GateLag);
    time.setListener (&listener);
    lag.setListener (&listener);
    listener.calls.clear();

    // Makes three changes to two parameters: automate (20) leaves the time at 21 and the lag at
    // 20. One delivery for each attachment is therefore 2 calls, not 3.
    auto automate = [this] (float value)
    {
        std::thread ([this, value]
                     {
                         processor.setFromHost (korvalith::kParameter_GateTime, value);
                         processor.setFromHost (korvalith::kParameter_GateTime, value + 1.0f);
                         processor.setFromHost (korvalith::kParameter_GateLag, value); })
            .join();
    };

    {
        // Its lifetime switches the way of delivery, so the end of this block matters for the last
        // part of the test.
        korvalith::Korvalith_ParameterAttachment::Collector collector;
        automate (20.0f);

        // Nothing is posted: only the collector's tick delivers.
        pumpMessages();
        EXPECT_TRUE (listener.calls.empty());

        collector.deliverPendingChanges();
        ASSERT_EQ (listener.calls.size(), 2u);

        for (const auto& call : listener.calls)
        {
            EXPECT_TRUE (call.onMessageThread);
            // Told apart by parameter, as the order in which the attachments are served is not
            // part of the test.
            EXPECT_FLOAT_EQ (call.value, call.parameter == time.getParameter() ? 21.0f : 20.0f);
        }

        // The first tick has used up the pending changes, so a second one finds nothing to
        // deliver.
        collector.deliverPendingChanges();
        EXPECT_EQ (listener.calls.size(), 2u);

        // An edit on the message thread still arrives inside the call that made it.
        time.setNormalisedValue (time.getParameter()->convertTo0to1 (50.0f));
        ASSERT_EQ (listener.calls.size(), 3u);
        EXPECT_FLOAT_EQ (listener.calls.back().value, 50.0f);
    }

    // Without a collector the changes are posted again.
    listener.calls.clear();
    automate (30.0f);
    pumpMessages();
    EXPECT_EQ (listener.calls.size(), 2u);
}

TEST_F (AttachmentTest, DestructionCancelsAPendingUpdate)
{
    {
        // The block ends after the join and before the loop runs, so the attachment is destroyed
        // with its update still pending. The listener outlives it and would record a stray
        // delivery.
        Korvalith_ParameterAttachment attachment (processor.state, korvalith::kParameter_GateTime);
        attachment.setListener (&listener);
        listener.calls.clear();

        std::thread ([this]
                     { processor.setFromHost (korvalith::kParameter_GateTime, 12.0f); })
            .join();
    }

    pumpMessages();
    EXPECT_TRUE (listener.calls.empty());

    // The same for a whole widget: it goes while its update is pending, and later changes
    // find nobody.
    auto slider = std::make_unique<korvalith::Korvalith_Slider> (processor.state, korvalith::kParameter_GateTime);
    std::thread ([this]
                 { processor.setFromHost (korvalith::kParameter_GateTime, 77.0f); })
        .join();
    // There is no recorder on the slider, so this part relies on the message loop running without
    // reaching the destroyed widget; the last check only shows that the parameter still takes
    // values.
    slider.reset();
    pumpMessages();
    processor.setFromHost (korvalith::kParameter_GateTime, 33.0f);
    pumpMessages();
    EXPECT_FLOAT_EQ (processor.valueOf (korvalith::kParameter_GateTime), 33.0f);
}

TEST_F (AttachmentTest, AnUnknownIdIgnoresEveryCall)
{
    Korvalith_ParameterAttachment attachment (processor.state, "NoSuchParameter");
    EXPECT_FALSE (attachment.isBound());
    EXPECT_EQ (attachment.getParameter(), nullptr);
    EXPECT_TRUE (attachment.getParameterID().isEmpty());

    // A bound attachment would deliver its current value here; without a parameter there is none
    // to deliver.
    attachment.setListener (&listener);
    attachment.sendBeginGesture();
    attachment.setNormalisedValue (0.75f);
    attachment.sendEndGesture();
    pumpMessages();

    EXPECT_TRUE (listener.calls.empty());
    EXPECT_TRUE (host.events().empty());

    // A widget on an unknown ID shows its constructed default and edits go nowhere.
    korvalith::Korvalith_Slider slider (processor.state, "NoSuchParameter");
    slider.setSize (122, 20);
    EXPECT_FLOAT_EQ (slider.getValue(), 0.0f);
    // A click well inside the 122 pixel width, which must pass through the slider's edit path
    // without a parameter behind it.
    slider.mouseDown (mouseAt (slider, 100.0f, 10.0f));
    slider.mouseUp (mouseAt (slider, 100.0f, 10.0f));
    EXPECT_TRUE (host.events().empty());
}
} // namespace
