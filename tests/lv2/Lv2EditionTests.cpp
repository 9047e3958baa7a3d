/*
 * Checks the built LV2 bundle from the outside: a small host loads it, reads its description,
 * restores and saves state, and runs audio through it. A processor constructed in the test itself
 * supplies the reference. Its state document is wrapped as an LV2 state by stateHolding, goes into
 * an instance, and comes back out through documentIn. The last two tests, built only where
 * TERVIX_RENDER_TOOL is defined, send the same preset to a separate program that renders the VST3
 * bundle, then compare the two outputs. An instance gets its state before the blocks whose sound
 * is compared.
 */
#include "Lv2TestHost.h"
#include "core/ExactlyEqual.h"
#include "support/PlainParameterValue.h"

#include "FloatWav.h"

#include "core/PluginProcessor.h"
#include "persistence/PatternDocument.h"
#include "support/BuiltBundles.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>

#include <cmath>

using namespace korvalith;

namespace
{
// Also the prefix of the parameter subjects and of the state keys, each formed as the URI, a colon
// and a name.
const std::string pluginUri = TERVIX_LV2_URI;

// A null node becomes a visible text, so a missing property fails the comparison with a readable
// message instead of dereferencing null. The node stays the caller's to free.
std::string nodeText (const LilvNode* node)
{
    return node != nullptr ? lilv_node_as_string (node) : std::string ("<missing>");
}

/** A first value of a property of a subject, read from the bundle's data. */
struct NodeQuery
{
    LilvWorld* world;

    // The null last argument to lilv_world_get is the wildcard, so the object of the matching
    // statement is what comes back, or null when there is none. The caller owns the result and
    // must free it; the two nodes made for the question are freed here.
    LilvNode* get (const std::string& subject, const char* predicate) const
    {
        auto* subjectNode = lilv_new_uri (world, subject.c_str());
        auto* predicateNode = lilv_new_uri (world, predicate);
        auto* result = lilv_world_get (world, subjectNode, predicateNode, nullptr);
        lilv_node_free (subjectNode);
        lilv_node_free (predicateNode);
        return result;
    }
};

/** Gives a processor a gate pattern and non-default parameters. */
void setUpGatedSound (KorvalithTemplateAudioProcessor& processor)
{
    // Values are in each parameter's own units, not normalised to 0..1: the round-trip test reads
    // the same 50 and 62 back.
    const auto set = [&] (const juce::String& id, float value)
    { testsupport::setPlainValue (processor.parameters, id, value); };
    // Pattern number 2 goes with index 1 in the bank calls below, since the parameter counts from
    // 1. The round-trip test repeats these numbers, so change both together.
    set (kParameter_PatternNumber, 2.0f);
    set (kParameter_GateTime, 50.0f);
    set (kParameter_GateLag, 1.0f);
    set (kParameter_GateIntensity, 80.0f);
    set (kParameter_SequencerSwing, 62.0f);

    // The gates are written for all kNumSteps steps, not just the 12 of the pattern's length. Even
    // steps are open, and step 5 breaks the alternation, so steps 4, 5 and 6 are open in a row.
    processor.patternBank[(size_t) lengthIndex (1)].store (12.0f);
    for (int s = 0; s < kNumSteps; ++s)
        processor.patternBank[(size_t) gateIndex (1, s)].store (s % 2 == 0 || s == 5 ? 1.0f : 0.0f);
}

/** A state document with a gate pattern and non-default parameters, made by the processor. */
juce::MemoryBlock makeStateDocument()
{
    KorvalithTemplateAudioProcessor processor;
    setUpGatedSound (processor);

    juce::MemoryBlock document;
    processor.getStateInformation (document);
    return document;
}

// Builds the state a host would hand back from a saved session: one entry, keyed by the mapped URI
// of StateString, with the document as text. URIDs are numbers given out by this host, so the
// state has to be used with the same host that mapped them.
Lv2TestHost::State stateHolding (Lv2TestHost& host, const juce::MemoryBlock& document)
{
    Lv2TestHost::State state;
    // JUCE's own encoding, which puts the byte count and a dot before the data, so it has to be
    // read back with MemoryBlock::fromBase64Encoding.
    const auto text = document.toBase64Encoding();
    auto& value = state[host.map ((pluginUri + ":StateString").c_str())];
    // The extra byte is the terminating null, which belongs to the size of an LV2 string: a text
    // of 10 bytes is stored as 11. documentIn relies on it too, as it reads up to the null.
    value.data.assign (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8() + 1);
    value.type = host.map (LV2_ATOM__String);
    value.flags = 0;
    return state;
}

// The reverse of stateHolding. A state without the entry gives an empty block, which then fails
// the comparison with a real document.
juce::MemoryBlock documentIn (Lv2TestHost& host, const Lv2TestHost::State& state)
{
    const auto found = state.find (host.map ((pluginUri + ":StateString").c_str()));
    if (found == state.end())
        return {};

    juce::MemoryBlock document;
    document.fromBase64Encoding (juce::String::fromUTF8 (found->second.data.data()));
    return document;
}
} // namespace

// googletest constructs a new fixture, and with it a new host, for each test. Instances are locals
// of the test bodies, so they are destroyed before the host they were made from.
class Lv2Edition : public ::testing::Test
{
protected:
    Lv2TestHost host { testsupport::lv2BundlePath(), pluginUri };
};

// Reads the bundle's data only; no instance is made. Parameters are looked up by URI and ports by
// symbol, so the order in which the bundle lists them does not matter.
TEST_F (Lv2Edition, DescribesItsParametersAndAudioPorts)
{
    ASSERT_NE (host.getPlugin(), nullptr) << "plug-in " << pluginUri << " not found in " << testsupport::lv2BundlePath();

    auto* name = lilv_plugin_get_name (host.getPlugin());
    EXPECT_EQ (nodeText (name), "Tervix v3");
    lilv_node_free (name);

    struct Row
    {
        // Serves as the end of the parameter's URI and as the trace label when a check fails.
        const char* id;
        const char* label;
        float minimum, maximum, defaultValue;
    };
    const Row rows[] = {
        { "PatternNumber", "Pattern", 1, 8, 1 },
        { "SequencerRateNum", "Seq Rate Num", 1, 16, 1 },
        { "SequencerRateDenom", "Seq Rate Denom", 1, 32, 16 },
        { "SequencerSwing", "Seq Swing", 20, 80, 50 },
        { "GateTime", "Gate Time", 0, 100, 100 },
        { "GateTie", "Gate Tie", 0, 1, 0 },
        { "GateLag", "Gate Lag", 1, 200, 5 },
        { "GateIntensity", "Gate Intensity", 0, 100, 100 },
    };

    // The framework's wrapper describes host parameters as LV2 parameters of the plug-in.
    auto* pluginNode = lilv_new_uri (host.getWorld(), pluginUri.c_str());
    // Loads the data files that the plug-in's description links to. Without this step the
    // parameter descriptions may not be in the world yet, and the queries below would find
    // nothing.
    lilv_world_load_resource (host.getWorld(), pluginNode);
    lilv_node_free (pluginNode);

    const NodeQuery query { host.getWorld() };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        const auto subject = pluginUri + ":" + row.id;

        auto* type = query.get (subject, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
        EXPECT_EQ (nodeText (type), LV2_CORE_PREFIX "Parameter");
        auto* label = query.get (subject, "http://www.w3.org/2000/01/rdf-schema#label");
        EXPECT_EQ (nodeText (label), row.label);
        auto* minimum = query.get (subject, LV2_CORE__minimum);
        auto* maximum = query.get (subject, LV2_CORE__maximum);
        auto* defaultValue = query.get (subject, LV2_CORE__default);
        // Stops the test here because the float conversions below need real nodes. The type and
        // label need no such check, as nodeText handles null.
        ASSERT_TRUE (minimum != nullptr && maximum != nullptr && defaultValue != nullptr);
        EXPECT_FLOAT_EQ (lilv_node_as_float (minimum), row.minimum);
        EXPECT_FLOAT_EQ (lilv_node_as_float (maximum), row.maximum);
        EXPECT_FLOAT_EQ (lilv_node_as_float (defaultValue), row.defaultValue);

        for (auto* node : { type, label, minimum, maximum, defaultValue })
            lilv_node_free (node);
    }

    // Audio ports: the stereo-in, stereo-out default layout, grouped left and right.
    auto* audioClass = lilv_new_uri (host.getWorld(), LV2_CORE__AudioPort);
    auto* inputClass = lilv_new_uri (host.getWorld(), LV2_CORE__InputPort);
    auto* outputClass = lilv_new_uri (host.getWorld(), LV2_CORE__OutputPort);
    auto* designation = lilv_new_uri (host.getWorld(), LV2_CORE__designation);
    // Counts the ports that belong to both classes, so control and event ports are left out. The
    // nullptr ends the variable argument list.
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (host.getPlugin(), audioClass, inputClass, nullptr), 2u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (host.getPlugin(), audioClass, outputClass, nullptr), 2u);

    const std::pair<const char*, const char*> expectedPorts[] = {
        { "audio_in_1", LV2_PORT_GROUPS__left },
        { "audio_in_2", LV2_PORT_GROUPS__right },
        { "audio_out_1", LV2_PORT_GROUPS__left },
        { "audio_out_2", LV2_PORT_GROUPS__right },
    };
    for (const auto& [symbol, side] : expectedPorts)
    {
        auto* symbolNode = lilv_new_string (host.getWorld(), symbol);
        // The port belongs to the plug-in and is not freed, unlike the designation node fetched
        // from it below.
        const auto* port = lilv_plugin_get_port_by_symbol (host.getPlugin(), symbolNode);
        ASSERT_NE (port, nullptr) << symbol;
        EXPECT_TRUE (lilv_port_is_a (host.getPlugin(), port, audioClass)) << symbol;
        auto* portDesignation = lilv_port_get (host.getPlugin(), port, designation);
        EXPECT_EQ (nodeText (portDesignation), side) << symbol;
        lilv_node_free (portDesignation);
        lilv_node_free (symbolNode);
    }

    for (auto* node : { audioClass, inputClass, outputClass, designation })
        lilv_node_free (node);
}

// Passes the document through two instances, so the second one can only have got it from what the
// first one saved.
TEST_F (Lv2Edition, StateRoundTripsThroughTheStateInterface)
{
    const auto document = makeStateDocument();
    // An empty document would let the equality check below pass without any state having
    // travelled.
    ASSERT_GT (document.getSize(), 8u);

    Lv2TestHost::Instance first (host, 48000.0, 512);
    ASSERT_TRUE (first.isValid());
    ASSERT_TRUE (first.restoreState (stateHolding (host, document)));
    const auto saved = first.saveState();

    Lv2TestHost::Instance fresh (host, 48000.0, 512);
    ASSERT_TRUE (fresh.isValid());
    // Hands over the whole saved state, with whatever keys the plug-in wrote, and not just the
    // document entry.
    ASSERT_TRUE (fresh.restoreState (saved));
    const auto restored = documentIn (host, fresh.saveState());

    // The fresh instance hands back the very document the first one was given.
    EXPECT_EQ (restored, document);

    // Equal bytes show only that the document survived. Loading it into a processor shows that the
    // values set by setUpGatedSound are really in it.
    KorvalithTemplateAudioProcessor check;
    check.setStateInformation (restored.getData(), (int) restored.getSize());
    EXPECT_FLOAT_EQ (check.parameters.getRawParameterValue (kParameter_PatternNumber)->load(), 2.0f);
    EXPECT_FLOAT_EQ (check.parameters.getRawParameterValue (kParameter_GateTime)->load(), 50.0f);
    EXPECT_FLOAT_EQ (check.parameters.getRawParameterValue (kParameter_GateLag)->load(), 1.0f);
    EXPECT_FLOAT_EQ (check.parameters.getRawParameterValue (kParameter_GateIntensity)->load(), 80.0f);
    EXPECT_FLOAT_EQ (check.parameters.getRawParameterValue (kParameter_SequencerSwing)->load(), 62.0f);
    EXPECT_EQ (check.patternBank[(size_t) lengthIndex (1)].load(), 12.0f);
    for (int s = 0; s < kNumSteps; ++s)
        EXPECT_EQ (check.patternBank[(size_t) gateIndex (1, s)].load(), s % 2 == 0 || s == 5 ? 1.0f : 0.0f) << s;
}

TEST_F (Lv2Edition, ReportsEveryParameterValueAfterInstantiationAndEveryRestore)
{
    Lv2TestHost::Instance instance (host, 48000.0, 512);
    ASSERT_TRUE (instance.isValid());
    std::vector<float> silence (512, 0.0f), left (512), right (512);

    // The reports are collected after a block has run, so each check processes one. Taking them
    // also empties the collection, which is why the second call after instantiation is expected to
    // return nothing.
    const auto runBlockAndTakeReports = [&]
    {
        instance.process (silence.data(), silence.data(), left.data(), right.data(), 512);
        return instance.takeReportedValues();
    };

    const auto expectValues = [&] (const std::map<std::string, float>& reported, KorvalithTemplateAudioProcessor& expected)
    {
        // The count catches values that should not be there, and the loop catches missing ones.
        // Adding a parameter means changing this number as well as the table in the description
        // test.
        EXPECT_EQ (reported.size(), 8u);

        for (auto* parameter : expected.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
            const auto found = reported.find (pluginUri + ":" + id.toStdString());
            // Inside a lambda a failed ASSERT leaves only the lambda, which is enough to keep
            // found from being dereferenced at the end of the map.
            ASSERT_NE (found, reported.end()) << id;
            EXPECT_FLOAT_EQ (found->second, expected.parameters.getRawParameterValue (id)->load()) << id;
        }
    };

    // From the start, before anything has moved, the host hears the start values.
    KorvalithTemplateAudioProcessor startState;
    expectValues (runBlockAndTakeReports(), startState);
    EXPECT_TRUE (runBlockAndTakeReports().empty());

    // After a restore every value, also when the same state is restored again and nothing moves.
    const auto document = makeStateDocument();
    KorvalithTemplateAudioProcessor restored;
    restored.setStateInformation (document.getData(), (int) document.getSize());

    // The second round restores values that are already set. A plug-in that reported only changes
    // would return an empty map here and fail the count of 8.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (instance.restoreState (stateHolding (host, document)));
        expectValues (runBlockAndTakeReports(), restored);
    }

    // The framework's one-program preset ("Default" in the bundle's manifest) changes nothing,
    // and still shows the host every value.
    Lv2TestHost::State program;
    auto& index = program[host.map ((pluginUri + ":Program").c_str())];
    // Four zero bytes are the 32-bit integer 0 in either byte order, and LV2's Int atom is 32 bits
    // wide.
    index.data.assign (sizeof (int32_t), 0);
    index.type = host.map (LV2_ATOM__Int);
    ASSERT_TRUE (instance.restoreState (program));
    // The expected values are still those of the last restored document, not the defaults, because
    // selecting the program must leave them alone.
    expectValues (runBlockAndTakeReports(), restored);

    // A restore is the host's own change: it is never announced back as an edit.
    EXPECT_EQ (instance.takeStateChangedMessages(), 0);
}

#ifdef TERVIX_RENDER_TOOL
// Demands bit-identical output from both editions, so sample rate, block size, preset and input
// must be the same on both sides.
TEST_F (Lv2Edition, RendersLikeTheVst3BundleWithTheTransportStopped)
{
    constexpr int sampleRate = 48000;
    constexpr int blockSize = 480;
    // Two seconds are 96000 frames, exactly 200 blocks of 480, so the loop below never has a
    // partial block.
    constexpr int numFrames = 2 * sampleRate;

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tervix-lv2-vst3", "");
    ASSERT_TRUE (folder.createDirectory());
    const auto presetFile = folder.getChildFile ("Gated.kv");
    const auto inputFile = folder.getChildFile ("input.wav");
    const auto vst3File = folder.getChildFile ("vst3.wav");

    // The same settings reach both editions as a preset file written by the plug-in's own writer.
    KorvalithTemplateAudioProcessor source;
    setUpGatedSound (source);
    ASSERT_TRUE (writePresetFile (source.presetManager, presetFile));

    FloatWav input;
    input.numChannels = 2;
    input.sampleRate = sampleRate;
    for (int i = 0; i < numFrames; ++i)
    {
        // The channels carry different tones, about 237 Hz on the left and 130 Hz on the right, so
        // swapped channels would show up as differences.
        input.samples.push_back ((float) (0.5 * std::sin (i * 0.031)));
        input.samples.push_back ((float) (0.5 * std::cos (i * 0.017)));
    }
    ASSERT_TRUE (writeFloatWav (inputFile.getFullPathName().toStdString(), input));

    juce::ChildProcess render;
    const juce::StringArray arguments { TERVIX_RENDER_TOOL, "--bundle", testsupport::vst3BundlePath(), "--preset", presetFile.getFullPathName(), "--input", inputFile.getFullPathName(), "--transport", "stopped", "--tempo", "120", "--sample-rate", juce::String (sampleRate), "--block-size", juce::String (blockSize), "--quiet", "--out", vst3File.getFullPathName() };
    ASSERT_TRUE (render.start (arguments));
    // Waits for the tool to finish while draining its output, so the exit code read next is final
    // and the text is there for the failure message.
    const auto renderOutput = render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u) << renderOutput;

    FloatWav vst3;
    ASSERT_TRUE (readFloatWav (vst3File.getFullPathName().toStdString(), vst3));
    ASSERT_EQ (vst3.numChannels, 2);
    // The comparison indexes the render by frame without further checks, so the channel and frame
    // counts must be right first.
    ASSERT_EQ (vst3.numFrames(), numFrames);

    // The LV2 edition gets the preset through its host state, as a session would give it.
    KorvalithTemplateAudioProcessor loader;
    // Loads the settings from the preset file rather than taking them from source, so both
    // editions start from what the file holds.
    loader.presetManager.loadPreset (presetFile);
    juce::MemoryBlock document;
    loader.getStateInformation (document);

    Lv2TestHost::Instance lv2 (host, sampleRate, blockSize);
    ASSERT_TRUE (lv2.isValid());
    ASSERT_TRUE (lv2.restoreState (stateHolding (host, document)));

    std::vector<float> left (blockSize), right (blockSize), outLeft (blockSize), outRight (blockSize);
    int differences = 0;
    double outputEnergy = 0.0, inputEnergy = 0.0;

    for (int start = 0; start < numFrames; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // Samples are interleaved, left first: with start 480 and i 3, frame 483 is at indices
            // 966 and 967.
            left[(size_t) i] = input.samples[(size_t) (2 * (start + i))];
            right[(size_t) i] = input.samples[(size_t) (2 * (start + i) + 1)];
        }

        // No position is passed, the counterpart of the stopped transport given to the render
        // tool.
        lv2.process (left.data(), right.data(), outLeft.data(), outRight.data(), blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto frame = (size_t) (start + i);
            // Differences are counted rather than checked one at a time, so a mismatch gives one
            // failure instead of up to 192000.
            differences += korvalith::exactlyEqual (outLeft[(size_t) i], vst3.samples[2 * frame]) ? 0 : 1;
            differences += korvalith::exactlyEqual (outRight[(size_t) i], vst3.samples[2 * frame + 1]) ? 0 : 1;
            outputEnergy += (double) outLeft[(size_t) i] * outLeft[(size_t) i];
            inputEnergy += (double) left[(size_t) i] * left[(size_t) i];
        }
    }

    EXPECT_EQ (differences, 0) << "samples that differ between the LV2 and VST3 renders";
    // Two editions that both passed the input through unchanged would also agree. The left channel
    // has to lose more than a fifth of its energy, which shows that the gate was at work.
    EXPECT_LT (outputEnergy, 0.8 * inputEnergy);
    folder.deleteRecursively();
}
#endif

#ifdef TERVIX_RENDER_TOOL
namespace
{
/** Where a gate opens on a steady input: the first sample of each rise above half the input. */
std::vector<int> findGateOpenings (const std::vector<float>& output, float inputLevel)
{
    // With an input level of 0.5 the threshold is 0.25, so outputs 0.1, 0.2, 0.3 give an opening
    // at index 2. The search starts at index 1, so a gate already open at the first sample is not
    // counted; this holds for both renders alike.
    std::vector<int> openings;

    for (size_t i = 1; i < output.size(); ++i)
        if (output[i - 1] < 0.5f * inputLevel && output[i] >= 0.5f * inputLevel)
            openings.push_back ((int) i);

    return openings;
}
} // namespace

// Compares the times of gate openings instead of samples, because the rounded beat positions shift
// the LV2 edition's grid slightly.
TEST_F (Lv2Edition, OpensEveryGateWhereTheVst3BundleDoesWithArdourStylePositions)
{
    // Ardour sends bar, beat in the bar (rounded to its 1920 ticks a beat), frame, speed, tempo
    // and metre, never time:beat, and not in every cycle.
    constexpr double tempo = 100.0;
    constexpr int blockSize = 512;
    constexpr float level = 0.5f;

    struct Case
    {
        int sampleRate;
        double startPpq;
    };
    // Quarter note 9.37 lies inside a 1/16 step (9.37 / 0.25 = 37.48) and inside a bar, so the
    // start has to be worked out from the position and cannot come right by starting at step 0.
    const Case cases[] = { { 48000, 0.0 }, { 96000, 0.0 }, { 48000, 9.37 }, { 96000, 9.37 } };

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tervix-lv2-grid", "");
    ASSERT_TRUE (folder.createDirectory());
    const auto presetFile = folder.getChildFile ("HalfGates.kv");

    // Every step of pattern 1 open, 1/16, gates open for half of each step.
    KorvalithTemplateAudioProcessor source;
    // Gates of half a step close before the next step, which gives findGateOpenings a rise to
    // find.
    testsupport::setPlainValue (source.parameters, kParameter_GateTime, 50.0f);
    ASSERT_TRUE (writePresetFile (source.presetManager, presetFile));

    KorvalithTemplateAudioProcessor loader;
    loader.presetManager.loadPreset (presetFile);
    juce::MemoryBlock document;
    loader.getStateInformation (document);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.sampleRate) + " Hz from quarter note " + std::to_string (c.startPpq));
        const auto numFrames = 3 * c.sampleRate;
        const auto inputFile = folder.getChildFile ("input.wav");
        const auto vst3File = folder.getChildFile ("vst3.wav");

        FloatWav input;
        input.numChannels = 2;
        input.sampleRate = c.sampleRate;
        // With a constant input, the output level follows the gate alone, as findGateOpenings
        // requires.
        input.samples.assign ((size_t) (2 * numFrames), level);
        ASSERT_TRUE (writeFloatWav (inputFile.getFullPathName().toStdString(), input));

        juce::ChildProcess render;
        const juce::StringArray arguments { TERVIX_RENDER_TOOL, "--bundle", TERVIX_VST3_BUNDLE, "--preset", presetFile.getFullPathName(), "--input", inputFile.getFullPathName(), "--transport", "playing", "--start-ppq", juce::String (c.startPpq), "--tempo", juce::String (tempo), "--sample-rate", juce::String (c.sampleRate), "--block-size", juce::String (blockSize), "--quiet", "--out", vst3File.getFullPathName() };
        ASSERT_TRUE (render.start (arguments));
        const auto renderOutput = render.readAllProcessOutput();
        ASSERT_EQ (render.getExitCode(), 0u) << renderOutput;

        FloatWav vst3;
        ASSERT_TRUE (readFloatWav (vst3File.getFullPathName().toStdString(), vst3));
        ASSERT_EQ (vst3.numFrames(), numFrames);
        std::vector<float> vst3Left;
        for (int i = 0; i < numFrames; ++i)
            vst3Left.push_back (vst3.samples[(size_t) (2 * i)]);

        // A new instance for each case, so no transport position carries over from the one before.
        Lv2TestHost::Instance lv2 (host, c.sampleRate, blockSize);
        ASSERT_TRUE (lv2.isValid());
        ASSERT_TRUE (lv2.restoreState (stateHolding (host, document)));

        const std::vector<float> in ((size_t) blockSize, level);
        std::vector<float> outLeft ((size_t) blockSize), outRight ((size_t) blockSize), lv2Left;
        // The frame the transport would have reached at this tempo from frame 0: 9.37 * 0.6 s *
        // 48000 = 269856.
        const auto startFrame = (int64_t) std::llround (c.startPpq * 60.0 / tempo * c.sampleRate);

        for (int start = 0, cycle = 0; start < numFrames; start += blockSize, ++cycle)
        {
            // Worked out from the start sample each time rather than summed up, so rounding errors
            // do not grow over the cycles.
            const auto ppq = c.startPpq + start * tempo / (60.0 * c.sampleRate);

            // Every third cycle has no position event.
            if (cycle % 3 == 2)
                lv2.process (in.data(), in.data(), outLeft.data(), outRight.data(), blockSize);
            else
            {
                Lv2TestHost::Instance::Position position;
                position.frame = startFrame + start;
                // A bar is four quarter notes here: 9.37 gives bar 2 and 1.37 beats into it. In
                // ticks that is 2630.4, cut down to 2630, so the beat sent is about 1.36979.
                position.bar = (int64_t) std::floor (ppq / 4.0);
                position.barBeat = (float) (std::floor ((ppq - 4.0 * (double) position.bar) * 1920.0) / 1920.0);
                position.beatsPerMinute = (float) tempo;
                lv2.process (in.data(), in.data(), outLeft.data(), outRight.data(), blockSize, position);
            }

            lv2Left.insert (lv2Left.end(), outLeft.begin(), outLeft.end());
        }

        // The last block runs past the end: 144000 frames take 282 blocks, or 144384 samples. The
        // surplus is cut so that an opening in it is not counted against a render that stops
        // earlier.
        lv2Left.resize ((size_t) numFrames);
        const auto expected = findGateOpenings (vst3Left, level);
        const auto actual = findGateOpenings (lv2Left, level);

        // A 1/16 step lasts 0.15 s at this tempo.
        ASSERT_GE (expected.size(), 18u);
        // Openings are paired by index below, so one missing or extra opening would shift the
        // later pairs.
        ASSERT_EQ (actual.size(), expected.size());

        // Within the host's rounding of the beat to 1/1920.
        const auto tolerance = (int) std::ceil (60.0 / tempo / 1920.0 * c.sampleRate);

        // One tick lasts 0.6 s / 1920 = 0.3125 ms, which is 15 samples at 48000 Hz and 30 at 96000
        // Hz.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_LE (std::abs (actual[i] - expected[i]), tolerance) << "gate opening " << i << ": VST3 at " << expected[i] << ", LV2 at " << actual[i];
    }

    folder.deleteRecursively();
}
#endif
