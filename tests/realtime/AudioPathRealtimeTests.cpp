// The audio path must not allocate or lock. The counters of tests/support replace the global
// allocation functions (operator new and delete, malloc, calloc, realloc and the aligned forms)
// and the pthread lock functions with versions that count their calls while a flag is up; the
// tests raise the flag only around processBlock, for the thread that calls it: the framework's
// own threads run beside it and are not the audio path (7.0.12's timer thread takes a lock
// between its rounds).

#include "core/FakePlayHead.h"
#include "core/PluginProcessor.h"
#include "support/AudioThreadCounters.h"
#include "support/PlainParameterValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

using namespace testsupport::audiothread;

TEST (AudioPathRealtime, CountersSeeAllocationsAndLocks)
{
    if (! countsAllocations)
        GTEST_SKIP() << "the sanitizer runtime owns the allocation functions in this build";

    // The counters must be able to see what the audio path is required not to do.
    std::mutex mutex;
    auto* block = static_cast<volatile char*> (std::malloc (64));
    std::free ((void*) block);
    resetCounts();

    {
        CountedRegion region;
        int* volatile number = new int (3); // volatile: the pair may not be optimised away
        delete number;
        std::lock_guard<std::mutex> guard (mutex);
        juce::CriticalSection section;
        const juce::ScopedLock scopedLock (section);
    }

    EXPECT_GE (allocations.load(), 1);
    EXPECT_GE (locks.load(), 2);

    // What another thread does meanwhile is not counted.
    resetCounts();

    std::atomic<int> stage { 0 };
    std::thread other ([&]
                       {
        while (stage.load() != 1)
            std::this_thread::yield();

        std::free ((void*) static_cast<volatile char*> (std::malloc (64)));
        const std::lock_guard<std::mutex> guard (mutex);
        stage = 2; });

    {
        CountedRegion region;
        stage = 1;

        while (stage.load() != 2)
            std::this_thread::yield();
    }

    other.join();
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
}

TEST (AudioPathRealtime, ProcessBlockNeitherAllocatesNorLocks)
{
    if (! countsAllocations)
        GTEST_SKIP() << "the sanitizer runtime owns the allocation functions in this build";

    struct Layout
    {
        juce::AudioChannelSet input;
        juce::AudioChannelSet output;
    };

    // Each layout with the editor's audio view hidden, and shown (the levels measured in every block).
    for (const auto viewShown : { false, true })
        for (const auto& layout : { Layout { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
                                    Layout { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
                                    Layout { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() } })
        {
            KorvalithTemplateAudioProcessor processor;

            if (viewShown)
                processor.sliceLevels.addViewer();

            juce::AudioProcessor::BusesLayout buses;
            buses.inputBuses.add (layout.input);
            buses.outputBuses.add (layout.output);
            ASSERT_TRUE (processor.setBusesLayout (buses));

            enginetests::FakePlayHead playHead;
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (48000.0, 512);

            const auto numChannels = std::max (layout.input.size(), layout.output.size());
            juce::AudioBuffer<float> buffer (numChannels, 2048);
            juce::MidiBuffer midi;
            juce::int64 songSample = 0;

            resetCounts();

            for (int block = 0; block < 400; ++block)
            {
                // Everything the host, the editor and the presets change happens between blocks.
                testsupport::setPlainValue (processor.parameters, korvalith::kParameter_GateTime, (float) (block * 7 % 101));
                testsupport::setPlainValue (processor.parameters, korvalith::kParameter_GateLag, 1.0f + (float) (block * 13 % 200));
                testsupport::setPlainValue (processor.parameters, korvalith::kParameter_GateIntensity, (float) (block * 3 % 101));
                testsupport::setPlainValue (processor.parameters, korvalith::kParameter_GateTie, (float) (block / 10 % 2));
                testsupport::setPlainValue (processor.parameters, korvalith::kParameter_SequencerSwing, 20.0f + (float) (block % 61));
                testsupport::setPlainValue (processor.parameters, korvalith::kParameter_SequencerRateD, 1.0f + (float) (block / 7 % 32));
                testsupport::setPlainValue (processor.parameters, korvalith::kParameter_SequencerRateN, 1.0f + (float) (block / 11 % 16));
                testsupport::setPlainValue (processor.parameters, korvalith::kParameter_PatternNumber, 1.0f + (float) (block / 13 % 8));
                processor.patternBank[(std::size_t) korvalith::lengthIndex (block / 13 % 8)].store ((float) (block % 40) - 3.0f);
                processor.patternBank[(std::size_t) korvalith::gateIndex (block / 13 % 8, block % 32)].store (
                    block % 17 == 0 ? std::numeric_limits<float>::quiet_NaN() : (float) (block % 2));

                if (block % 50 == 49)
                    processor.reset();

                const auto jump = block % 9 == 8;
                const auto playing = block % 23 < 20;
                songSample = jump ? songSample + 100000 : songSample;
                playHead.hasPosition = block % 31 != 30;
                playHead.setSongSample (songSample, block % 37 == 36 ? std::numeric_limits<double>::quiet_NaN() : 60.0 + block % 120, 48000.0, playing);

                const auto numSamples = block % 41 == 40 ? 2048 : (block % 43 == 42 ? 0 : 32 + block % 480);
                buffer.setSize (numChannels, numSamples, false, false, true);

                for (int channel = 0; channel < numChannels; ++channel)
                    for (int i = 0; i < numSamples; ++i)
                        buffer.setSample (channel, i, std::sin (0.01f * (float) (i + songSample)));

                {
                    CountedRegion region;
                    processor.processBlock (buffer, midi);
                }

                if (playing)
                    songSample += numSamples;
            }

            const auto what = layout.input.getDescription() + " to " + layout.output.getDescription() + (viewShown ? ", audio view shown" : "");
            EXPECT_EQ (allocations.load(), 0) << what;
            EXPECT_EQ (locks.load(), 0) << what;

            if (viewShown)
            {
                EXPECT_GE (processor.sliceLevels.getPattern(), 0) << what << ": the levels were measured";
            }

            processor.setPlayHead (nullptr);
        }
}
