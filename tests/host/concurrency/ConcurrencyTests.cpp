// The processor under load from two threads at once, as in a running host: the audio thread
// processes block after block while the message thread edits patterns, loads presets, saves
// and restores the state, moves parameters and runs the editor. Built with ThreadSanitizer in
// CI, where any unsynchronised access between the threads fails the run.

#include "core/PluginProcessor.h"
#include "editor/PatternOperations.h"

#include "support/MessagePump.h"
#include "support/TestDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace
{
using namespace korvalith;

/** The audio thread's own transport: plays, stops now and then, and jumps back like a loop. */
class MovingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeInSamples (sample);
        info.setPpqPosition ((double) sample * bpm / (60.0 * 48000.0));
        info.setIsPlaying (playing);
        return info;
    }

    void advance (int numSamples, int blockNumber)
    {
        if (playing)
            sample += numSamples;

        if (blockNumber % 97 == 0)
            playing = ! playing;

        if (blockNumber % 41 == 0)
            sample = 12000 * (blockNumber % 7);

        if (blockNumber % 53 == 0)
            bpm = 60.0 + (double) (blockNumber % 140);
    }

private:
    double bpm = 120.0;
    juce::int64 sample = 0;
    bool playing = true;
};

juce::File writePreset (const juce::File& folder, const juce::String& name, KorvalithTemplateAudioProcessor& source, const juce::String& product)
{
    juce::MemoryBlock state;
    source.getStateInformation (state);
    auto document = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    document->removeAttribute ("presetPath");
    document->setAttribute ("product", product);
    document->setAttribute ("version", "3.1.2");

    auto file = folder.getChildFile (name + ".kv");
    document->writeTo (file);
    return file;
}

} // namespace

TEST (Concurrency, AudioThreadRunsWhileTheMessageThreadChangesEverything)
{
    // A folder of this run's own: another run of this test (another build's suite, the thread
    // sanitizer's) may be working in the same temporary folder at the same time.
    auto presets = juce::File::createTempFile ("tervix-concurrency-presets");
    ASSERT_TRUE (presets.createDirectory());

    // Presets and states to switch between, made by another instance.
    juce::Array<juce::File> presetFiles;
    juce::MemoryBlock states[2];
    {
        KorvalithTemplateAudioProcessor source;
        std::mt19937 random (7);

        for (int i = 0; i < 4; ++i)
        {
            for (int index = 0; index < kPatternBankSize; ++index)
                source.patternBank[(size_t) index].store (index < kNumPatterns ? (float) (1 + random() % 32) : (float) (random() % 2));

            for (auto* parameter : source.getParameters())
                parameter->setValueNotifyingHost ((float) (random() % 1000) / 999.0f);

            presetFiles.add (writePreset (presets, "Preset " + juce::String (i), source, "Tervix v3"));

            if (i < 2)
                source.getStateInformation (states[i]);
        }

        presetFiles.add (writePreset (presets, "Foreign", source, "Another Product"));
        presets.getChildFile ("Broken.kv").replaceWithText ("<Korvalith product=\"Tervix v3\"><Sequ");
        presetFiles.add (presets.getChildFile ("Broken.kv"));
    }

    KorvalithTemplateAudioProcessor processor;
    int alerts = 0;
    processor.presetManager.alertPresenter = [&alerts] (const juce::String&, const juce::String&)
    { ++alerts; };

    MovingPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    // The editor, when there is a display to build it on: its timer reads the playhead and its
    // canvas the bank while the audio runs.
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    if (testsupport::hasDisplay())
        editor.reset (processor.createEditor());

    std::atomic<bool> running { true };
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<int> badSamples { 0 };

    std::thread audioThread ([&]
                             {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random noise (1);

        for (int block = 1; running.load(); ++block)
        {
            const auto numSamples = 1 + (block * 37) % 256;
            buffer.setSize (2, numSamples, false, false, true);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    buffer.setSample (channel, i, noise.nextFloat() - 0.5f);

            processor.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)))
                        ++badSamples;

            playHead.advance (numSamples, block);
            ++blocksProcessed;
        } });

    std::mt19937 random (11);
    auto* bank = &processor.patternBank[0];
    const auto& parameters = processor.getParameters();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    int operations = 0;

    // Every preset is loaded at least once, in turn, however slowly a loaded machine runs this.
    const auto operationsLoadingEveryPreset = 8 * presetFiles.size();

    for (; operations < 6000 && (operations < operationsLoadingEveryPreset || std::chrono::steady_clock::now() < deadline); ++operations)
    {
        const auto pattern = (int) (random() % kNumPatterns);

        switch (operations % 8)
        {
            case 0:
                // Drawing on the canvas, with lengths and gates a damaged preset could hold too
                // (gates beyond 1 amplify, as such a preset asks).
                bank[random() % kPatternBankSize].store ((float) ((int) (random() % 70) - 20) * 0.5f);
                break;
            case 1:
                parameters[(int) (random() % (unsigned) parameters.size())]->setValueNotifyingHost ((float) (random() % 1001) / 1000.0f);
                break;
            case 2:
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                processor.setStateInformation (states[operations % 2].getData(), (int) states[operations % 2].getSize());
                break;
            }
            case 3:
                processor.presetManager.loadPreset (presetFiles[(operations / 8) % presetFiles.size()]);
                break;
            case 4:
                PatternOperations::invertPattern (bank, pattern);
                PatternOperations::rotatePatternLeft (bank, pattern);
                break;
            case 5:
                PatternOperations::randomizePattern (bank, pattern, []
                                                     { return std::rand(); });
                PatternOperations::loopPattern (bank, pattern);
                break;
            case 6:
                processor.presetManager.setCurrentPresetPath (presetFiles[0].getFullPathName());
                (void) processor.presetManager.getCurrentPresetName();
                break;
            default:
                testsupport::dispatchPendingMessages();
                break;
        }
    }

    // Let the audio thread run on its own for a moment, then stop it.
    while (blocksProcessed.load() < 200)
        std::this_thread::yield();

    running = false;
    audioThread.join();
    testsupport::dispatchPendingMessages();
    editor.reset();

    EXPECT_GT (operations, 500);
    EXPECT_GT (blocksProcessed.load(), 200);
    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_GT (alerts, 0) << "the foreign preset was offered";

    // The processor is whole afterwards: its state reads back into a fresh instance.
    juce::MemoryBlock finalState;
    processor.getStateInformation (finalState);
    KorvalithTemplateAudioProcessor fresh;
    fresh.setStateInformation (finalState.getData(), (int) finalState.getSize());
    juce::MemoryBlock copied;
    fresh.getStateInformation (copied);
    EXPECT_TRUE (copied == finalState);

    presets.deleteRecursively();
}
