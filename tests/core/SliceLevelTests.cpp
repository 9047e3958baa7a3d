#include "FakePlayHead.h"
#include "core/PluginProcessor.h"
#include "support/PlainParameterValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using enginetests::FakePlayHead;
using korvalith::SliceLevels;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kStepSamples = 6000; // a sixteenth at 120 BPM
constexpr int kSliceSamples = kStepSamples / SliceLevels::kSlicesPerStep;
constexpr int kBlock = 500;

/** A processor fed DC at 1.0 by a host that plays from a song sample on, with a view of its
    levels shown; it keeps the output of every song sample it played.
*/
struct MeteredProcessor
{
    MeteredProcessor()
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (kRate, kBlock);
        processor.sliceLevels.addViewer();
    }

    ~MeteredProcessor() { processor.sliceLevels.removeViewer(); }

    void setParameter (const juce::String& identifier, float value) { testsupport::setPlainValue (processor.parameters, identifier, value); }

    void setPattern (int pattern, const std::vector<float>& gates)
    {
        processor.patternBank[(std::size_t) korvalith::lengthIndex (pattern)].store ((float) gates.size());

        for (size_t s = 0; s < gates.size(); ++s)
            processor.patternBank[(std::size_t) korvalith::gateIndex (pattern, (int) s)].store (gates[s]);
    }

    /** Plays from song sample `from` for `numSamples` samples (a multiple of the block). */
    void play (juce::int64 from, int numSamples)
    {
        juce::MidiBuffer midi;

        for (int done = 0; done < numSamples; done += kBlock)
        {
            playHead.setSongSample (from + done, 120.0, kRate, true);
            juce::AudioBuffer<float> buffer (2, kBlock);

            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, kBlock);

            processor.processBlock (buffer, midi);

            for (int i = 0; i < kBlock; ++i)
            {
                const auto sample = (size_t) (from + done + i);

                if (output.size() <= sample)
                    output.resize (sample + 1, -1.0f);

                output[sample] = std::max (buffer.getSample (0, i), buffer.getSample (1, i));
            }
        }
    }

    /** The highest output of song samples first..last (inclusive, within what was played). */
    float peakOver (juce::int64 first, juce::int64 last) const
    {
        auto peak = 0.0f;

        for (auto n = std::max<juce::int64> (first, 0); n <= last && n < (juce::int64) output.size(); ++n)
            peak = std::max (peak, output[(size_t) n]);

        return peak;
    }

    /** Checks the level of every slice of `steps` steps against the output of the pass of the
        pattern that began at song sample passStart: the stored peak lies between the peak of
        the slice's samples away from its edges and the peak with two samples more at each edge
        (where the step clock's float fractions and whole sample counts may differ).
    */
    void expectLevelsOfPass (juce::int64 passStart, int steps) const
    {
        for (int index = 0; index < steps * SliceLevels::kSlicesPerStep; ++index)
        {
            const auto first = passStart + (juce::int64) index * kSliceSamples;
            const auto last = first + kSliceSamples - 1;
            const auto level = processor.sliceLevels.getLevel (index);

            EXPECT_GE (level.output, peakOver (first + 2, last - 2) - 1.0e-6f) << "slice " << index;
            EXPECT_LE (level.output, peakOver (first - 2, last + 2) + 1.0e-6f) << "slice " << index;
            EXPECT_FLOAT_EQ (level.input, 1.0f) << "slice " << index;
        }
    }

    KorvalithTemplateAudioProcessor processor;
    FakePlayHead playHead;
    std::vector<float> output;
};

const std::vector<float> kEightSteps { 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f };

/** Sets the gate time (%), the lag (ms) and the intensity (%) as a host would. */
void setGateParameters (KorvalithTemplateAudioProcessor& processor, float gateTime, float lag, float intensity)
{
    for (const auto& [identifier, value] : { std::pair { korvalith::kParameter_GateTime, gateTime },
                                             std::pair { korvalith::kParameter_GateLag, lag },
                                             std::pair { korvalith::kParameter_GateIntensity, intensity } })
        testsupport::setPlainValue (processor.parameters, identifier, value);
}
} // namespace

TEST (SliceLevels, DcThroughTheProcessorShowsTheGainItAppliedInEverySlice)
{
    MeteredProcessor metered;
    metered.setPattern (0, kEightSteps);
    metered.setParameter (korvalith::kParameter_GateTime, 30.0f);
    metered.setParameter (korvalith::kParameter_GateLag, 2.0f);

    // Two passes of eight steps: the levels are those of the second.
    const auto pass = 8 * kStepSamples;
    metered.play (0, 2 * pass);
    metered.expectLevelsOfPass (pass, 8);

    const auto& levels = metered.processor.sliceLevels;
    EXPECT_EQ (levels.getPattern(), 0);
    EXPECT_EQ (levels.getLength(), 8);

    // What the gate did, as the levels show it: open at the start of step 0, closed by its
    // fourth slice (30 % gate time, 2 ms lag), half open in step 5, shut in step 1.
    EXPECT_GT (levels.getLevel (SliceLevels::sliceIndex (0, 0)).output, 0.99f);
    EXPECT_LT (levels.getLevel (SliceLevels::sliceIndex (0, 4)).output, 0.01f);
    EXPECT_NEAR (levels.getLevel (SliceLevels::sliceIndex (5, 1)).output, 0.5f, 0.01f);
    EXPECT_LT (levels.getLevel (SliceLevels::sliceIndex (1, 2)).output, 0.01f);

    // Steps beyond the length hold nothing.
    EXPECT_EQ (levels.getLevel (SliceLevels::sliceIndex (8, 0)).input, 0.0f);
}

TEST (SliceLevels, FollowATransportJumpAPatternChangeAndAReset)
{
    MeteredProcessor metered;
    metered.setPattern (0, kEightSteps);
    metered.setPattern (2, { 1.0f, 1.0f, 1.0f, 1.0f });
    const auto pass = 8 * kStepSamples;
    metered.play (0, pass);

    const auto& levels = metered.processor.sliceLevels;
    ASSERT_GT (levels.getLevel (SliceLevels::sliceIndex (6, 3)).output, 0.99f);

    // Step 6 turned off, and the host jumps into it from far away: its slices show the new
    // pass, step 7 (not reached again) still the last one.
    metered.processor.patternBank[(std::size_t) korvalith::gateIndex (0, 6)].store (0.0f);
    const auto jump = 10 * pass + 6 * kStepSamples;
    metered.play (jump, kStepSamples);
    EXPECT_LT (levels.getLevel (SliceLevels::sliceIndex (6, 3)).output, 0.01f);
    EXPECT_FLOAT_EQ (levels.getLevel (SliceLevels::sliceIndex (6, 3)).input, 1.0f);
    EXPECT_EQ (levels.getLevel (SliceLevels::sliceIndex (7, 3)).output, 0.0f); // off in the last pass too
    EXPECT_GT (levels.getLevel (SliceLevels::sliceIndex (2, 3)).output, 0.99f);

    // Another pattern: only what it played since is shown, aligned to its own four steps.
    metered.setParameter (korvalith::kParameter_PatternNumber, 3.0f);
    const auto from = 12 * pass + kStepSamples; // step 1 of the four
    metered.play (from, kStepSamples);
    EXPECT_EQ (levels.getPattern(), 2);
    EXPECT_EQ (levels.getLength(), 4);

    for (int index = 0; index < SliceLevels::kNumSlices; ++index)
    {
        const auto inStepOne = index / SliceLevels::kSlicesPerStep == 1;
        EXPECT_EQ (levels.getLevel (index).input, inStepOne ? 1.0f : 0.0f) << "slice " << index;
    }

    // A reset clears them; the next block measures again from where it plays.
    metered.processor.reset();
    metered.play (from + kStepSamples, kBlock);
    EXPECT_EQ (levels.getLevel (SliceLevels::sliceIndex (1, 7)).input, 0.0f);
    EXPECT_FLOAT_EQ (levels.getLevel (SliceLevels::sliceIndex (2, 0)).input, 1.0f);

    // So does a new sample rate.
    metered.processor.prepareToPlay (44100.0, kBlock);
    metered.play (from + 3 * kStepSamples, kBlock);
    EXPECT_EQ (levels.getLevel (SliceLevels::sliceIndex (2, 0)).input, 0.0f);
    EXPECT_FLOAT_EQ (levels.getLevel (SliceLevels::sliceIndex (0, 0)).input, 1.0f); // quarter note 25, the 100th sixteenth: step 0 of the four
}

TEST (SliceLevels, AShorterPatternClearsTheStepsBeyondItsEnd)
{
    MeteredProcessor metered;
    metered.setPattern (0, kEightSteps);
    metered.play (0, 8 * kStepSamples);

    const auto& levels = metered.processor.sliceLevels;
    ASSERT_FLOAT_EQ (levels.getLevel (SliceLevels::sliceIndex (6, 0)).input, 1.0f);

    metered.processor.patternBank[(std::size_t) korvalith::lengthIndex (0)].store (4.0f);
    metered.play (8 * kStepSamples, kBlock);
    EXPECT_EQ (levels.getLength(), 4);
    EXPECT_EQ (levels.getLevel (SliceLevels::sliceIndex (6, 0)).input, 0.0f);
    EXPECT_FLOAT_EQ (levels.getLevel (SliceLevels::sliceIndex (3, 0)).input, 1.0f);
}

TEST (SliceLevels, NothingIsMeasuredWhileNoViewShowsThem)
{
    MeteredProcessor metered;
    metered.processor.sliceLevels.removeViewer();
    metered.play (0, 4 * kStepSamples);

    for (int index = 0; index < SliceLevels::kNumSlices; ++index)
        ASSERT_EQ (metered.processor.sliceLevels.getLevel (index).input, 0.0f);

    EXPECT_EQ (metered.processor.sliceLevels.getPattern(), -1);
    metered.processor.sliceLevels.addViewer(); // for the destructor
}

namespace
{
/** How the host moves between blocks in a case of the alignment table. */
enum class Transport
{
    plays,       // from song sample 0 on at 120 BPM
    freeRunning, // no position at all: the sequencer runs on its own clock
    tempoChange, // 120 BPM, then 90 BPM from the second bar on
    loop         // a loop of one bar and a half, played three times
};

/** The song position and tempo of the block starting `done` samples into the case. */
std::pair<juce::int64, double> hostPosition (Transport transport, juce::int64 done)
{
    switch (transport)
    {
        case Transport::loop:
            return { done % (juce::int64) (1.5 * 16 * kStepSamples), 120.0 };
        case Transport::tempoChange:
            return { done, done < 16 * kStepSamples ? 120.0 : 90.0 };
        case Transport::plays:
        case Transport::freeRunning:
            break;
    }

    return { done, 120.0 };
}
} // namespace

// Whatever the host does, each step's slices hold what that step let through: the middle slices
// (away from the lag at the edges) of an open step at the input's level, of a closed one near 0.
TEST (SliceLevels, StayAlignedToTheStepsWhateverTheTransportDoes)
{
    for (const auto transport : { Transport::plays, Transport::freeRunning, Transport::tempoChange, Transport::loop })
    {
        MeteredProcessor metered;
        metered.setPattern (0, { 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f });
        metered.setParameter (korvalith::kParameter_GateLag, 1.0f);
        metered.playHead.hasPosition = transport != Transport::freeRunning;
        juce::MidiBuffer midi;

        for (juce::int64 done = 0; done < 5 * 16 * kStepSamples; done += kBlock)
        {
            const auto [position, bpm] = hostPosition (transport, done);
            metered.playHead.setSongSample (position, bpm, kRate, true);
            juce::AudioBuffer<float> buffer (2, kBlock);

            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, kBlock);

            metered.processor.processBlock (buffer, midi);
        }

        const auto& levels = metered.processor.sliceLevels;
        const float open[] { 1, 0, 0, 1, 1, 0, 1, 0 };

        for (int step = 0; step < 8; ++step)
        {
            for (int slice = 2; slice < 7; ++slice)
            {
                const auto level = levels.getLevel (SliceLevels::sliceIndex (step, slice));
                EXPECT_FLOAT_EQ (level.input, 0.5f) << "case " << (int) transport << ", step " << step << ", slice " << slice;
                EXPECT_NEAR (level.output, 0.5f * open[step], 0.01f) << "case " << (int) transport << ", step " << step << ", slice " << slice;
            }
        }
    }
}

TEST (SliceLevels, AreThePeaksOfTheSamplesReadAndWrittenAndLeaveTheAudioAsItIs)
{
    // Noise in blocks of uneven sizes, with the gate's lag and an intensity below 100 %: every
    // level lies within the peaks of its slice's samples as read and as written (give or take
    // two samples at its edges), the highest equal the highest of the pass exactly, and the
    // output is the same to the bit as with no view shown. Settled, and with the gate time, the
    // lag and the intensity moved every sixth block, so that they glide. In each of the three
    // layouts: with a mono input, the second output channel holds what the host left there, which
    // the gate must not read.
    struct Layout
    {
        const char* name;
        int inputs;
        int outputs;
    };

    const auto channelSet = [] (int channels)
    { return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };

    for (const auto layout : { Layout { "stereo", 2, 2 }, Layout { "mono to stereo", 1, 2 }, Layout { "mono", 1, 1 } })
        for (const auto gliding : { false, true })
        {
            SCOPED_TRACE (std::string (layout.name) + (gliding ? ", gliding" : ", settled"));
            KorvalithTemplateAudioProcessor shown;
            KorvalithTemplateAudioProcessor hidden;
            FakePlayHead playHead;
            const std::vector<float> gates { 1.0f, 0.0f, 0.7f, 1.0f };

            for (auto* processor : { &shown, &hidden })
            {
                juce::AudioProcessor::BusesLayout buses;
                buses.inputBuses.add (channelSet (layout.inputs));
                buses.outputBuses.add (channelSet (layout.outputs));
                ASSERT_TRUE (processor->setBusesLayout (buses));
                processor->setPlayHead (&playHead);
                processor->prepareToPlay (kRate, kBlock);
                processor->patternBank[(std::size_t) korvalith::lengthIndex (0)].store ((float) gates.size());

                for (size_t s = 0; s < gates.size(); ++s)
                    processor->patternBank[(std::size_t) korvalith::gateIndex (0, (int) s)].store (gates[s]);

                setGateParameters (*processor, 45.0f, 3.0f, 60.0f);
            }

            shown.sliceLevels.addViewer();

            const auto pass = 4 * kStepSamples;
            const std::vector<int> sizes { 37, 64, 1, 500, 203, 3 };
            juce::Random random (27);
            std::vector<float> input;
            std::vector<float> output;
            juce::MidiBuffer midi;

            for (int done = 0, block = 0; done < 2 * pass; ++block)
            {
                const auto size = std::min (sizes[(size_t) block % sizes.size()], 2 * pass - done);

                if (gliding && block % 6 == 0)
                    for (auto* processor : { &shown, &hidden })
                        block % 12 == 0 ? setGateParameters (*processor, 45.0f, 3.0f, 60.0f) : setGateParameters (*processor, 55.0f, 5.0f, 80.0f);
                playHead.setSongSample (done, 120.0, kRate, true);
                juce::AudioBuffer<float> a (layout.outputs, size);

                for (int channel = 0; channel < layout.outputs; ++channel)
                    for (int i = 0; i < size; ++i)
                        a.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

                juce::AudioBuffer<float> b (a);

                const auto peakOfChannels = [] (const juce::AudioBuffer<float>& buffer, int channels, int i)
                {
                    auto peak = 0.0f;

                    for (int channel = 0; channel < channels; ++channel)
                        peak = std::max (peak, std::abs (buffer.getSample (channel, i)));

                    return peak;
                };

                for (int i = 0; i < size; ++i)
                    input.push_back (peakOfChannels (a, layout.inputs, i));

                shown.processBlock (a, midi);
                hidden.processBlock (b, midi);

                for (int channel = 0; channel < layout.outputs; ++channel)
                    for (int i = 0; i < size; ++i)
                        ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i)) << "channel " << channel << ", sample " << done + i;

                for (int i = 0; i < size; ++i)
                    output.push_back (peakOfChannels (a, layout.outputs, i));

                done += size;
            }

            const auto peakOver = [] (const std::vector<float>& samples, int first, int last)
            {
                return *std::max_element (samples.begin() + std::max (first, 0), samples.begin() + std::min (last + 1, (int) samples.size()));
            };

            auto highestInput = 0.0f;
            auto highestOutput = 0.0f;

            for (int index = 0; index < 4 * SliceLevels::kSlicesPerStep; ++index)
            {
                const auto first = pass + index * kSliceSamples;
                const auto last = first + kSliceSamples - 1;
                const auto level = shown.sliceLevels.getLevel (index);

                EXPECT_GE (level.input, peakOver (input, first + 2, last - 2)) << "slice " << index;
                EXPECT_LE (level.input, peakOver (input, first - 2, last + 2)) << "slice " << index;
                EXPECT_GE (level.output, peakOver (output, first + 2, last - 2)) << "slice " << index;
                EXPECT_LE (level.output, peakOver (output, first - 2, last + 2)) << "slice " << index;
                highestInput = std::max (highestInput, level.input);
                highestOutput = std::max (highestOutput, level.output);
            }

            EXPECT_EQ (highestInput, peakOver (input, pass, 2 * pass - 1));
            EXPECT_EQ (highestOutput, peakOver (output, pass, 2 * pass - 1));

            // The closed step lets 40 % through.
            const auto closed = shown.sliceLevels.getLevel (SliceLevels::sliceIndex (1, 4));
            EXPECT_GT (closed.input, 0.5f);
            EXPECT_LE (closed.output, 0.4001f * closed.input);
            shown.sliceLevels.removeViewer();
        }
}
