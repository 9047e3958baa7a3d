/*
 * Runs whole audio blocks through the processor and checks the gate from outside, by the samples
 * left in the buffer and the step and tempo it reports. Where a test needs a song position, a fake
 * play head supplies it; patterns are written straight into patternBank. With constant input, the
 * output shows the gain directly. At 120 BPM and 48 kHz a quarter note is 24000 samples and a
 * sixteenth step 6000, which is where the positions come from.
 */
#include "FakePlayHead.h"
#include "core/PluginProcessor.h"
#include "support/PlainParameterValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using enginetests::FakePlayHead;

namespace
{
juce::AudioProcessor::BusesLayout monoInStereoOut()
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return layout;
}

juce::AudioBuffer<float> constantBlock (int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, value);

    return buffer;
}
} // namespace

TEST (ProcessorEngine, FollowsTheHostPlayHead)
{
    KorvalithTemplateAudioProcessor processor;
    FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);

    // Quarter note 2.5 at sixteenths is step 10 of the default 32.
    playHead.setSongSample (60000, 120.0, 48000.0, true);
    auto buffer = constantBlock (2, 512, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.currentStep.load(), 10);
    EXPECT_EQ (processor.hostTempo.load(), 120.0f);
    EXPECT_EQ (buffer.getSample (1, 511), 0.5f); // every step on: the input passes unchanged

    // The NaN must not reach hostTempo. 120 is both the tempo of the block before and the one used
    // without a position, so either satisfies the check.
    playHead.position.setBpm (std::numeric_limits<double>::quiet_NaN());
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.hostTempo.load(), 120.0f);

    playHead.setSongSample (0, 90.0, 48000.0, true);
    playHead.position.setPpqPosition (std::numeric_limits<double>::infinity());
    // At 90 BPM this sample time is about 3.86 quarter notes, which would be step 15; the expected
    // step 0 shows that it does not stand in for the infinite position.
    playHead.position.setTimeInSamples (123456);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.hostTempo.load(), 90.0f);
    EXPECT_EQ (processor.currentStep.load(), 0);

    // No position at all: stopped at 120 BPM, free-running.
    playHead.hasPosition = false;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.hostTempo.load(), 120.0f);
    EXPECT_TRUE (midi.isEmpty());
}

TEST (ProcessorEngine, SelectedPatternAndIntensityComeFromTheParameters)
{
    KorvalithTemplateAudioProcessor processor;
    FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);

    // Pattern 3 (index 2): 4 steps, all off; intensity 40 %.
    processor.patternBank[(std::size_t) korvalith::lengthIndex (2)].store (4.0f);
    for (int step = 0; step < 32; ++step)
        processor.patternBank[(std::size_t) korvalith::gateIndex (2, step)].store (0.0f);

    testsupport::setPlainValue (processor.parameters, korvalith::kParameter_PatternNumber, 3.0f);
    testsupport::setPlainValue (processor.parameters, korvalith::kParameter_GateIntensity, 40.0f);

    playHead.setSongSample (6000 * 6, 120.0, 48000.0, true); // step 6 of 32, step 2 of 4
    auto buffer = constantBlock (2, 512, 1.0f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    EXPECT_EQ (processor.currentStep.load(), 2);
    // A closed step at 40 % intensity has the gain 1 - 0.4 = 0.6. Sample 100 is only about 2 ms
    // in, less than the default 5 ms lag, so the first block must begin at this gain, not glide to
    // it.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 100), 0.6f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 100), 0.6f);
}

// Channel 1 arrives filled with 123, which the gated mono input has to replace. Every other step
// is off and the gate time is 30 %, so the two outputs must stay exactly equal while the gain
// moves; 100 blocks of 256 samples cover a little over four steps.
TEST (ProcessorEngine, MonoInputFeedsBothOutputChannels)
{
    KorvalithTemplateAudioProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout (monoInStereoOut()));
    FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 256);

    for (int step = 1; step < 32; step += 2)
        processor.patternBank[(std::size_t) korvalith::gateIndex (0, step)].store (0.0f);

    testsupport::setPlainValue (processor.parameters, korvalith::kParameter_GateTime, 30.0f);
    playHead.setSongSample (0, 120.0, 48000.0, true);
    juce::MidiBuffer midi;

    for (int block = 0; block < 100; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        for (int i = 0; i < 256; ++i)
        {
            buffer.setSample (0, i, std::sin (0.05f * (float) (i + block * 256)));
            buffer.setSample (1, i, 123.0f); // not an input channel of this layout
        }

        processor.processBlock (buffer, midi);

        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << "block " << block;

        // Places the next block right after this one, so the song runs on without a jump.
        playHead.setSongSample ((block + 1) * 256, 120.0, 48000.0, true);
    }
}

// The first block comes before any prepareToPlay and must pass unchanged. The second has 5000
// samples after preparing for 64; a step lasts 44100 / 8 = 5512.5 samples, so the whole block
// falls within step 0.
TEST (ProcessorEngine, BlocksBeforePrepareAndLongerThanPreparedAreSafe)
{
    KorvalithTemplateAudioProcessor processor;
    juce::MidiBuffer midi;

    auto early = constantBlock (2, 300, 0.25f);
    processor.processBlock (early, midi);
    EXPECT_EQ (early.getSample (0, 299), 0.25f);
    EXPECT_EQ (early.getSample (1, 299), 0.25f);

    processor.prepareToPlay (44100.0, 64);
    processor.patternBank[(std::size_t) korvalith::gateIndex (0, 0)].store (0.0f);
    auto longBlock = constantBlock (2, 5000, 1.0f);
    processor.processBlock (longBlock, midi);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ (longBlock.getSample (channel, i), 0.0f); // step 0, now off, lasts 5512 samples
}

TEST (ProcessorEngine, ResetStartsTheNextBlockFromTheCurrentParameterValues)
{
    KorvalithTemplateAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    for (int step = 0; step < 32; ++step)
        processor.patternBank[(std::size_t) korvalith::gateIndex (0, step)].store (0.0f);

    juce::MidiBuffer midi;
    auto buffer = constantBlock (2, 512, 1.0f);
    processor.processBlock (buffer, midi);
    // At zero intensity a closed step no longer reduces anything, so the gain now heads from 0 to
    // 1.
    testsupport::setPlainValue (processor.parameters, korvalith::kParameter_GateIntensity, 0.0f);

    // processBlock works in place, so the input is filled in afresh for each block.
    buffer = constantBlock (2, 512, 1.0f);
    processor.processBlock (buffer, midi);
    // Fatal, because with the fade already finished the checks after the reset would prove
    // nothing.
    ASSERT_LT (buffer.getSample (0, 511), 0.5f); // still fading toward 0 % intensity

    processor.reset();
    buffer = constantBlock (2, 512, 1.0f);
    processor.processBlock (buffer, midi);
    // Full level from the very first sample: reset drops the fade in progress instead of
    // completing it.
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (buffer.getSample (1, 511), 1.0f);
}
