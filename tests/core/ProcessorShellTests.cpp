/*
 * Checks what surrounds the audio path: the accepted bus layouts, the answers a host gets about
 * the plug-in, the state of a new instance and the engine's preparation. Most tests ask a fresh
 * processor and compare fixed answers. The last one drives the engine directly, because its lanes
 * are read through the engine's own accessors.
 */
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

using namespace korvalith;

namespace
{
// A disabled set adds no bus at all, so such a case is tested as a missing bus and not as a bus
// with zero channels.
juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout result;
    if (! input.isDisabled())
        result.inputBuses.add (input);
    if (! output.isDisabled())
        result.outputBuses.add (output);
    return result;
}
} // namespace

TEST (ProcessorShell, AcceptsExactlyThreeBusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input, output;
        bool supported;
    };
    // Only mono to mono, mono to stereo and stereo to stereo pass; the other rows cover narrowing
    // to mono, a missing side and sets wider than stereo.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::stereo(), false },
    };

    KorvalithTemplateAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout (c.input, c.output)), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();

    // The host-facing negotiation agrees.
    EXPECT_TRUE (processor.setBusesLayout (layout (Set::mono(), Set::stereo())));
    // The channel counts follow the accepted layout, away from the stereo input that is the
    // default.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (processor.setBusesLayout (layout (Set::stereo(), Set::mono())));
}

TEST (ProcessorShell, IdentityBusesAndPrograms)
{
    KorvalithTemplateAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Tervix v3");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 300.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    // These two stop the test on a wrong count, since getBus would give null for a bus that does
    // not exist and the next lines use its result directly.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    // An index other than the single program's gives an empty name.
    EXPECT_EQ (processor.getProgramName (5), "");
    // Selecting a program out of range and renaming the only one must both leave everything as it
    // was, which the four checks after them confirm.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

TEST (ProcessorShell, FreshInstanceState)
{
    KorvalithTemplateAudioProcessor processor;

    EXPECT_FLOAT_EQ (processor.hostTempo.load(), 120.0f);
    EXPECT_EQ (processor.currentStep.load(), 0);
    // The preset manager works on the processor's own bank, not on a copy, so both see the same
    // values.
    EXPECT_EQ (processor.presetManager.bank, &processor.patternBank[0]);

    for (int p = 0; p < kNumPatterns; ++p)
    {
        // The bank begins with one length per pattern, which is why the pattern number alone is
        // the index here.
        EXPECT_EQ (processor.patternBank[(size_t) p].load(), 32.0f) << p;
        for (int s = 0; s < kNumSteps; ++s)
            EXPECT_EQ (processor.patternBank[(size_t) gateIndex (p, s)].load(), 1.0f) << p << ":" << s;
    }

    // The gates follow the 8 lengths, 32 to a pattern: index = 8 + 32 * pattern + step. Pattern 2
    // therefore starts at 8 + 64 = 72, and the last gate is 8 + 224 + 31 = 263, which makes 264
    // entries.
    EXPECT_EQ (gateIndex (7, 31), 263);
    EXPECT_EQ (gateIndex (2, 0), 72);
    EXPECT_EQ (processor.patternBank.size(), 264u);
}

TEST (ProcessorShell, PassesAudioUnchangedWithStartValues)
{
    KorvalithTemplateAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    // Preparing again with another rate and block size, as a host may do, must leave the processor
    // working with the new values.
    processor.prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    // Each channel gets its own frequency, so swapped or mixed channels would be noticed.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (channel, i, std::sin ((float) i * 0.01f * (float) (channel + 1)));

    // Copied before processing, because processBlock overwrites its buffer.
    juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // The comparison is exact: an open gate at full level has to mean a gain of precisely 1, not
    // one close to it.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i)) << channel << ":" << i;
}

TEST (ProcessorShell, APreparedEngineHoldsOneSetOfLanesSizedForTheLastPrepare)
{
    GateSequencerEngine engine;
    EXPECT_FALSE (engine.isPrepared());

    engine.prepare (48000.0, 256);
    ASSERT_EQ (engine.getLaneLength(), 256);

    engine.prepare (44100.0, 1024);
    EXPECT_TRUE (engine.isPrepared());
    // The length is that of the latest call and not the sum of both.
    EXPECT_EQ (engine.getLaneLength(), 1024);
    EXPECT_NE (engine.getStepIndexLane(), nullptr);

    // A whole 1024-sample block is processed in one piece: the lanes describe all of it.
    PatternBank bank;
    fillWithStartValues (bank);
    // Starts at 0 so that the 120 checked below can only have been written by process.
    std::atomic<float> tempo { 0.0f };
    std::atomic<int> step { 0 };
    juce::AudioBuffer<float> buffer (2, 1024);
    buffer.clear();
    // The empty transport carries no position, so the engine falls back to 120 BPM.
    engine.process (buffer, 2, 2, {}, {}, bank, tempo, step);
    EXPECT_FLOAT_EQ (tempo.load(), 120.0f);

    const auto* lane = engine.getStepFractionLane();
    // The fraction climbs through a step, so a larger last value shows that the lane was filled up
    // to its end. This needs a step longer than the block, because the fraction starts again at
    // each new step.
    EXPECT_GT (lane[1023], lane[0]);
}
