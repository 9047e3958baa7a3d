// The CLAP edition through a CLAP host of the tests' own, against the VST3 bundle through the
// framework's VST3 hosting: what a CLAP host sees of it, the end-to-end scenarios sample for
// sample, parameter events inside a block, state between the editions, and damaged state.

#include "ClapTestHost.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace
{
using namespace korvalith;
using namespace korvalith::test;

/** The CLAP IDs of the parameters. Hosts store them in their sessions and automation, so they
    never change: they are the framework's hash of each parameter's identifier.
*/
struct ClapParameterRow
{
    const char* identifier;
    const char* name;
    clap_id id;
    /** Stepped parameters take the whole values of their own range; the others go from 0 to 1. */
    bool stepped;
    double minimum, maximum;

    /** A CLAP value of the parameter as the framework's normalised value, which VST3 uses. */
    double normalised (double clapValue) const { return (clapValue - minimum) / (maximum - minimum); }
    double fromNormalised (double value) const { return minimum + value * (maximum - minimum); }
};

constexpr ClapParameterRow clapParameters[] = {
    { "PatternNumber", "Pattern", 0xa41af6d9u, true, 1.0, 8.0 },
    { "SequencerRateNum", "Seq Rate Num", 0x25823895u, true, 1.0, 16.0 },
    { "SequencerRateDenom", "Seq Rate Denom", 0xcd4247fau, true, 1.0, 32.0 },
    { "SequencerSwing", "Seq Swing", 0xaf2674cdu, false, 0.0, 1.0 },
    { "GateTime", "Gate Time", 0xa6591a58u, false, 0.0, 1.0 },
    { "GateTie", "Gate Tie", 0x57f25ba5u, true, 0.0, 1.0 },
    { "GateLag", "Gate Lag", 0x57f23ca7u, false, 0.0, 1.0 },
    { "GateIntensity", "Gate Intensity", 0x7e764f88u, false, 0.0, 1.0 },
};

const ClapParameterRow& rowOf (clap_id id)
{
    for (const auto& row : clapParameters)
        if (row.id == id)
            return row;

    throw std::invalid_argument ("no parameter of ID " + std::to_string (id));
}

clap_id clapIdOf (const std::string& identifier)
{
    for (const auto& row : clapParameters)
        if (identifier == row.identifier)
            return row.id;

    return CLAP_INVALID_ID;
}

std::vector<std::uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

juce::MemoryBlock blockOf (const std::vector<std::uint8_t>& bytes)
{
    return { bytes.data(), bytes.size() };
}

/** The state document at the start of a VST3 component state (which the framework's private
    data follows): the envelope's length field says where it ends.
*/
juce::MemoryBlock documentPartOf (const juce::MemoryBlock& state)
{
    if (state.getSize() < 9)
        return {};

    std::uint32_t length = 0;
    std::memcpy (&length, static_cast<const char*> (state.getData()) + 4, sizeof (length));
    const auto size = juce::jmin ((std::size_t) length + 9, state.getSize());
    return { state.getData(), size };
}

/** A scenario's parameter change as a CLAP event: the value the plug-in's own text reading gives,
    as the VST3 host asks the plug-in's controller.
*/
bool toClapEvent (ClapInstance& plugin, const ParameterChange& change, std::uint32_t time, ClapParameterEvent& event)
{
    event.time = time;
    event.id = clapIdOf (change.first);

    if (change.first == "GateTie")
    {
        event.value = change.second == "on" ? 1.0 : 0.0;
        return true;
    }

    const auto& row = rowOf (event.id);
    return plugin.textToValue (event.id, change.second, event.value) && (event.value = juce::jlimit (row.minimum, row.maximum, event.value), true);
}

/** Renders a scenario through the CLAP module, one process call per block. A CLAP port is
    stereo: mono scenarios get the mono input on both channels, as a CLAP host gives a mono
    track to a stereo plug-in, and the output of each of their channels is the left one.
    `eventOffset` places each block's parameter events that many samples into the block (at
    most its last sample). The host sends the timelines given (a block without the musical
    position sends the seconds alone), each on CLAP's grid.
*/
Channels renderThroughClap (const Scenario& scenario,
                            std::uint32_t eventOffset = 0,
                            ClapTransport::Timelines timelines = ClapTransport::Timelines::beatsAndSeconds)
{
    ClapModule module (TERVIX_CLAP_MODULE);
    ClapInstance plugin (module);

    if (! plugin.isValid())
        return {};

    if (! scenario.bank.empty() && ! plugin.loadState (bytesOf (makeBankDocument (scenario.bank))))
        return {};

    if (! plugin.activate (scenario.sampleRate, (std::uint32_t) scenario.maximumBlockSize))
        return {};

    const auto input = makeInputBuffer (scenario);
    std::vector<std::vector<float>> buffers (2, std::vector<float> ((std::size_t) scenario.maximumBlockSize));
    const std::vector<float*> outputs { buffers[0].data(), buffers[1].data() };
    Channels output ((std::size_t) scenario.numOutputs);
    int position = 0;

    for (const auto& block : scenario.blocks)
    {
        std::vector<ClapParameterEvent> events;

        for (const auto& change : block.changes)
        {
            ClapParameterEvent event;
            const auto time = block.numSamples > 0 ? juce::jmin (eventOffset, (std::uint32_t) block.numSamples - 1) : 0;

            if (! toClapEvent (plugin, change, time, event))
                return {};

            events.push_back (event);
        }

        std::vector<const float*> inputs;

        for (int channel = 0; channel < 2; ++channel)
            inputs.push_back (input.getReadPointer (juce::jmin (channel, scenario.numInputs - 1), position));

        ClapTransport transport;
        transport.playing = block.playing;
        transport.bpm = block.bpm;
        transport.ppq = block.ppq;
        transport.timeInSamples = block.timeInSamples;
        transport.sampleRate = scenario.sampleRate;
        transport.timelines = block.hasPpq ? timelines : ClapTransport::Timelines::secondsOnly;

        if (plugin.process (inputs, outputs, (std::uint32_t) block.numSamples, block.hasPosition ? &transport : nullptr, events) == CLAP_PROCESS_ERROR)
            return {};

        for (int channel = 0; channel < scenario.numOutputs; ++channel)
        {
            const auto& samples = buffers[scenario.numInputs == 1 ? 0 : (std::size_t) channel];
            output[(std::size_t) channel].insert (output[(std::size_t) channel].end(), samples.begin(), samples.begin() + block.numSamples);
        }

        position += block.numSamples;
    }

    return output;
}

/** A song at one sample rate: playing from the start, a tempo change, a loop jump back, a stop
    and a new start elsewhere, and blocks of a size that is not a power of two.
*/
Scenario makeRateScenario (double sampleRate)
{
    Scenario s;
    s.name = "rate-" + std::to_string ((int) sampleRate);
    s.sampleRate = sampleRate;
    s.maximumBlockSize = 600;
    s.bank = makePattern (0, "x.xx.x..x.x.xxx.");
    SongCursor song { sampleRate, 128.0 };
    const auto blocksFor = [&] (double seconds)
    { return (int) (seconds * sampleRate / 600.0); };

    s.blocks.push_back (song.next (600, { { "GateTime", "55" }, { "GateLag", "2" }, { "SequencerSwing", "60" } }));

    for (int i = blocksFor (1.2); i > 0; --i)
        s.blocks.push_back (song.next (600));

    song.bpm = 90.0;

    for (int i = blocksFor (0.8); i > 0; --i)
        s.blocks.push_back (song.next (600));

    song.locate (2.0);

    for (int i = blocksFor (0.6); i > 0; --i)
        s.blocks.push_back (song.next (600));

    song.playing = false;

    for (int i = blocksFor (0.3); i > 0; --i)
        s.blocks.push_back (song.next (600));

    song.playing = true;
    song.locate (5.25);

    for (int i = blocksFor (0.6); i > 0; --i)
        s.blocks.push_back (song.next (600));

    return s;
}

/** The scenario with each position that stands for a whole sample (within a millionth of one)
    given as that sample exactly in the engine's conversion of a position to samples. A VST3
    host's position is a double that can fall a hair below its sample (the song cursor adds up
    block lengths in quarter notes), and the VST3 edition's conversion then truncates it to the
    sample before: 78 of the 169 block starts of the block-size scenario. The CLAP edition takes
    such a position as the sample it stands for; the two are compared on the position both
    stand for.
*/
Scenario withWholeSamplePositions (Scenario scenario)
{
    const auto engineSamples = [&] (double ppq, double bpm)
    { return ((scenario.sampleRate * 240.0) / bpm) * (ppq * 0.25); };

    for (auto& block : scenario.blocks)
    {
        const auto whole = std::round (engineSamples (block.ppq, block.bpm));

        if (std::abs (engineSamples (block.ppq, block.bpm) - whole) > 1.0e-6)
            continue;

        while (engineSamples (block.ppq, block.bpm) < whole)
            block.ppq = std::nextafter (block.ppq, std::numeric_limits<double>::infinity());
    }

    return scenario;
}

/** How many samples of the two renders differ, and by how much at most. */
std::string describeDifferences (const Channels& expected, const Channels& actual)
{
    std::size_t count = 0;
    double largest = 0.0;

    for (std::size_t c = 0; c < expected.size() && c < actual.size(); ++c)
        for (std::size_t i = 0; i < expected[c].size() && i < actual[c].size(); ++i)
            if (std::memcmp (&expected[c][i], &actual[c][i], sizeof (expected[c][i])) != 0) // bit for bit
            {
                ++count;
                largest = std::max (largest, (double) std::abs (expected[c][i] - actual[c][i]));
            }

    return count == 0 ? std::string() : std::to_string (count) + " samples differ, by up to " + std::to_string (largest);
}

Scenario findAnyScenario (const std::string& name)
{
    for (const auto rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        if (name == "rate-" + std::to_string ((int) rate))
            return makeRateScenario (rate);

    const auto scenarios = makeScenarios();
    const auto* scenario = findScenario (scenarios, name);
    return scenario != nullptr ? *scenario : Scenario {};
}
} // namespace

//==============================================================================
TEST (ClapEdition, DescribesItselfAsACLAPHostExpects)
{
    ClapModule module (TERVIX_CLAP_MODULE);
    ASSERT_TRUE (module.isValid()) << module.getError();
    ASSERT_EQ (module.getFactory()->get_plugin_count (module.getFactory()), 1u);

    const auto* descriptor = module.getFactory()->get_plugin_descriptor (module.getFactory(), 0);
    EXPECT_STREQ (descriptor->id, "example.korvalith.tervix-v3");
    EXPECT_STREQ (descriptor->id, TERVIX_CLAP_ID);
    EXPECT_STREQ (descriptor->name, "Tervix v3");
    EXPECT_STREQ (descriptor->vendor, "Korvalith");
    EXPECT_STREQ (descriptor->version, "3.1.2");

    std::vector<std::string> features;
    for (auto* feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
        features.emplace_back (*feature);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "tremolo", "stereo" }));

    ClapInstance plugin (module);
    ASSERT_TRUE (plugin.isValid());

    // One stereo main port each way, processed in place; no note ports.
    const auto* ports = static_cast<const clap_plugin_audio_ports*> (plugin.getExtension (CLAP_EXT_AUDIO_PORTS));
    ASSERT_NE (ports, nullptr);
    for (const auto isInput : { true, false })
    {
        SCOPED_TRACE (isInput ? "input" : "output");
        ASSERT_EQ (ports->count (plugin.getPlugin(), isInput), 1u);
        clap_audio_port_info info {};
        ASSERT_TRUE (ports->get (plugin.getPlugin(), 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        EXPECT_NE (info.in_place_pair, CLAP_INVALID_ID);
        EXPECT_STREQ (info.name, isInput ? "Input" : "Output");
    }
    const auto* notePorts = static_cast<const clap_plugin_note_ports*> (plugin.getExtension (CLAP_EXT_NOTE_PORTS));
    ASSERT_NE (notePorts, nullptr);
    EXPECT_EQ (notePorts->count (plugin.getPlugin(), true) + notePorts->count (plugin.getPlugin(), false), 0u);

    // The eight parameters, in order, with the IDs hosts store, automatable, the four with whole
    // values stepped over their own ranges and the others normalised, and with the VST3
    // edition's defaults and texts.
    auto vst3 = loadBuiltPlugin (host::ChannelLayout::stereo);
    ASSERT_NE (vst3, nullptr);
    const auto parameters = plugin.getParameters();
    ASSERT_EQ (parameters.size(), std::size (clapParameters));

    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& row = clapParameters[i];
        SCOPED_TRACE (row.identifier);
        EXPECT_EQ (parameters[i].id, row.id);
        EXPECT_EQ (parameters[i].name, row.name);
        EXPECT_NE (parameters[i].flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ ((parameters[i].flags & CLAP_PARAM_IS_STEPPED) != 0, row.stepped);
        EXPECT_EQ (parameters[i].minimum, row.minimum);
        EXPECT_EQ (parameters[i].maximum, row.maximum);

        auto* vst3Parameter = vst3->findParameter (row.identifier);
        ASSERT_NE (vst3Parameter, nullptr);
        EXPECT_FLOAT_EQ ((float) row.normalised (parameters[i].defaultValue), vst3Parameter->getDefaultValue());
        EXPECT_EQ (plugin.valueToText (row.id, row.fromNormalised (0.75)), vst3Parameter->getText (0.75f, 64).toStdString());

        if (row.stepped)
        {
            EXPECT_EQ (parameters[i].defaultValue, std::round (parameters[i].defaultValue));
        }
    }

    for (const auto* extension : { CLAP_EXT_STATE, CLAP_EXT_GUI, CLAP_EXT_LATENCY, CLAP_EXT_TAIL })
        EXPECT_NE (plugin.getExtension (extension), nullptr) << extension;

    const auto* gui = static_cast<const clap_plugin_gui*> (plugin.getExtension (CLAP_EXT_GUI));
    EXPECT_TRUE (gui->is_api_supported (plugin.getPlugin(), CLAP_WINDOW_API_X11, false));

    // The tail the VST3 edition reports: 300 seconds.
    ASSERT_TRUE (plugin.activate (48000.0, 512));
    const auto* tail = static_cast<const clap_plugin_tail*> (plugin.getExtension (CLAP_EXT_TAIL));
    EXPECT_EQ (tail->get (plugin.getPlugin()), 300u * 48000u);
}

//==============================================================================
// The VST3 edition is given the host's position as a VST3 host gives it (double precision);
// the CLAP edition the same position as a CLAP host must give it (on the fixed-point grids),
// in beats alone or in beats and seconds.
class ClapMatchesVst3 : public ::testing::TestWithParam<std::tuple<std::string, ClapTransport::Timelines>>
{
};

TEST_P (ClapMatchesVst3, SampleForSample)
{
    const auto& [name, timelines] = GetParam();
    const auto scenario = withWholeSamplePositions (findAnyScenario (name));
    ASSERT_FALSE (scenario.blocks.empty()) << name;

    const auto expected = renderThroughBundle (scenario);
    ASSERT_FALSE (expected.empty());
    const auto actual = renderThroughClap (scenario, 0, timelines);
    ASSERT_FALSE (actual.empty());
    EXPECT_EQ (describeFirstDifference (expected, actual), juce::String()) << describeDifferences (expected, actual);
}

INSTANTIATE_TEST_SUITE_P (Scenarios,
                          ClapMatchesVst3,
                          ::testing::Combine (::testing::Values ("gate-pattern", "swing-tie-intensity", "mono-to-stereo", "mono", "automation", "transport", "block-sizes", "rate-44100", "rate-48000", "rate-88200", "rate-96000", "rate-176400", "rate-192000"),
                                              ::testing::Values (ClapTransport::Timelines::beatsAndSeconds, ClapTransport::Timelines::beatsOnly)),
                          [] (const auto& testInfo)
                          {
    auto name = std::get<0> (testInfo.param);
    std::replace (name.begin(), name.end(), '-', '_');
    return name + (std::get<1> (testInfo.param) == ClapTransport::Timelines::beatsOnly ? "_beats_only" : "_beats_and_seconds"); });

namespace
{
/** A random session as a host plays it: blocks of every size from none to 700 samples (the
    size changing often), a song that plays, stops, jumps back and forth, changes tempo, and
    rate and pattern changes while it plays.
*/
Scenario makeRandomSession (std::uint32_t seed)
{
    juce::Random random ((juce::int64) seed);
    Scenario s;
    s.name = "random-" + std::to_string (seed);
    s.sampleRate = std::array<double, 4> { 44100.0, 48000.0, 96000.0, 88200.0 }[(std::size_t) random.nextInt (4)];
    s.maximumBlockSize = 700;
    s.bank = makePattern (0, "x.xx.x..x.x.xxx.");
    const auto more = makePattern (1, "xx.x.");
    s.bank.insert (s.bank.end(), more.begin(), more.end());
    SongCursor song { s.sampleRate, 60.0 + random.nextInt (120) };
    song.locate (random.nextInt (64) * 0.25);

    for (int block = 0; block < 160; ++block)
    {
        std::vector<ParameterChange> changes;
        const auto event = random.nextInt (40);

        if (event == 0)
            song.locate (random.nextInt (256) * 0.125 + random.nextInt (1000) * 0.0001);
        else if (event == 1)
            song.bpm = 60.0 + random.nextInt (12000) * 0.01;
        else if (event == 2)
            song.playing = ! song.playing;
        else if (event == 3)
            changes.push_back ({ "SequencerRateDenom", std::to_string (std::array<int, 4> { 8, 12, 16, 32 }[(std::size_t) random.nextInt (4)]) });
        else if (event == 4)
            changes.push_back ({ "PatternNumber", std::to_string (1 + random.nextInt (2)) });
        else if (event == 5)
            changes.push_back ({ "SequencerSwing", std::to_string (30 + random.nextInt (40)) });

        const auto size = random.nextInt (10) == 0 ? random.nextInt (3) : (random.nextInt (4) == 0 ? 1 + random.nextInt (700) : 256);
        s.blocks.push_back (song.next (size, changes));
    }

    return s;
}
} // namespace

TEST (ClapEdition, RandomSessionsWithChangingBlockSizesPlayAsInTheVst3Edition)
{
    int differing = 0;

    for (std::uint32_t seed = 1; seed <= 40; ++seed)
    {
        const auto session = withWholeSamplePositions (makeRandomSession (seed));
        const auto expected = renderThroughBundle (session);
        ASSERT_FALSE (expected.empty());

        for (const auto timelines : { ClapTransport::Timelines::beatsAndSeconds, ClapTransport::Timelines::beatsOnly })
        {
            SCOPED_TRACE (session.name + (timelines == ClapTransport::Timelines::beatsOnly ? ", beats only" : ", beats and seconds"));
            const auto actual = renderThroughClap (session, 0, timelines);
            ASSERT_FALSE (actual.empty());
            const auto difference = describeFirstDifference (expected, actual);
            differing += difference.isEmpty() ? 0 : 1;
            EXPECT_EQ (difference, juce::String()) << describeDifferences (expected, actual);
        }
    }

    EXPECT_EQ (differing, 0) << "renders of 80 differ";
}

TEST (ClapEdition, ACallOfNoSamplesDoesWhatItDoesInTheVst3Edition)
{
    // A host stops in a call of no samples and plays on at another tempo from where it stood:
    // the VST3 edition sees the stop and puts its clock back to the position at the new tempo;
    // so must the CLAP edition.
    Scenario s;
    s.name = "stop-in-a-call-of-no-samples";
    s.maximumBlockSize = 256;
    s.bank = makePattern (0, "x.xx.x..x.x.xxx.");
    SongCursor song { s.sampleRate, 120.0 };
    s.blocks.push_back (song.next (256, { { "GateTime", "50" } }));

    for (int i = 0; i < 40; ++i)
        s.blocks.push_back (song.next (256));

    song.playing = false;
    s.blocks.push_back (song.next (0));
    song.playing = true;
    song.bpm = 90.0;

    for (int i = 0; i < 40; ++i)
        s.blocks.push_back (song.next (256));

    const auto expected = renderThroughBundle (withWholeSamplePositions (s));
    ASSERT_FALSE (expected.empty());

    for (const auto timelines : { ClapTransport::Timelines::beatsAndSeconds, ClapTransport::Timelines::beatsOnly })
    {
        const auto actual = renderThroughClap (withWholeSamplePositions (s), 0, timelines);
        ASSERT_FALSE (actual.empty());
        EXPECT_EQ (describeFirstDifference (expected, actual), juce::String()) << describeDifferences (expected, actual);
    }
}

TEST (ClapEdition, AHostThatSendsSecondsAloneGivesNoMusicalPosition)
{
    // The transport scenario without its musical position: the VST3 edition given only the
    // time, the CLAP edition only the seconds timeline. Both run as without a position. Not its
    // pre-roll: the framework's VST3 wrapper gives a negative host time as 0, which reads as a
    // jump in every block, and without a musical position the VST3 edition then starts its
    // clock again at every block; the CLAP edition is given the time as it is.
    auto scenario = findAnyScenario ("transport");
    ASSERT_FALSE (scenario.blocks.empty());
    scenario.blocks.erase (std::remove_if (scenario.blocks.begin(), scenario.blocks.end(), [] (const ScenarioBlock& block)
                                           { return block.timeInSamples < 0; }),
                           scenario.blocks.end());

    for (auto& block : scenario.blocks)
        block.hasPpq = false;

    const auto expected = renderThroughBundle (scenario);
    ASSERT_FALSE (expected.empty());
    const auto actual = renderThroughClap (scenario);
    ASSERT_FALSE (actual.empty());
    EXPECT_EQ (describeFirstDifference (expected, actual), juce::String());
}

TEST (ClapEdition, ParameterEventsInsideABlockApplyAsTheVst3EditionAppliesThem)
{
    // The framework's VST3 wrapper applies a block's parameter changes at its start, wherever in
    // the block the host put them; the CLAP edition does the same with events at any offset.
    const auto scenario = findAnyScenario ("automation");
    const auto expected = renderThroughBundle (scenario);
    ASSERT_FALSE (expected.empty());

    for (const std::uint32_t offset : { 1u, 100u, 255u })
    {
        SCOPED_TRACE (offset);
        const auto actual = renderThroughClap (scenario, offset);
        ASSERT_FALSE (actual.empty());
        EXPECT_EQ (describeFirstDifference (expected, actual), juce::String());
    }

    // Several events for one parameter in a block: the last one holds, as the last point of a
    // VST3 parameter queue does.
    ClapModule module (TERVIX_CLAP_MODULE);
    ClapInstance plugin (module);
    ASSERT_TRUE (plugin.activate (48000.0, 512));
    std::vector<float> left (512, 0.5f), right (512, 0.5f);
    const auto gateTime = clapIdOf ("GateTime");
    ASSERT_EQ (plugin.process ({ left.data(), right.data() }, { left.data(), right.data() }, 512, nullptr, { { 10, gateTime, 0.2 }, { 300, gateTime, 0.7 }, { 511, gateTime, 0.4 } }), CLAP_PROCESS_CONTINUE);
    double value = 0.0;
    ASSERT_TRUE (plugin.getParameterValue (gateTime, value));
    EXPECT_FLOAT_EQ ((float) value, 0.4f);
}

//==============================================================================
namespace
{
/** A whole state document: every pattern changed, every parameter away from its default, and
    the path of a user preset.
*/
juce::MemoryBlock makeFullDocument()
{
    std::vector<BankValue> bank;

    for (int p = 0; p < 8; ++p)
    {
        bank.push_back ({ p, (float) (5 + 3 * p) });

        for (int s = 0; s < 32; ++s)
            bank.push_back ({ gateBankIndex (p, s), (s * (p + 3)) % 5 == 0 ? 0.0f : 1.0f });
    }

    const auto patterns = host::readStateDocument (makeBankDocument (bank));
    juce::XmlElement root ("Korvalith");
    root.setAttribute ("presetPath", "/home/musician/.local/share/Korvalith/Tervix v3/Presets/User/Breaks/Half Time.kv");
    auto* parameters = root.createNewChildElement ("Parameters");
    const std::pair<const char*, double> values[] = {
        { "PatternNumber", 6 },
        { "SequencerRateNum", 3 },
        { "SequencerRateDenom", 8 },
        { "SequencerSwing", 63 },
        { "GateTime", 42 },
        { "GateTie", 1 },
        { "GateLag", 17 },
        { "GateIntensity", 81 }
    };

    for (const auto& [id, value] : values)
    {
        auto* parameter = parameters->createNewChildElement ("PARAM");
        parameter->setAttribute ("id", id);
        parameter->setAttribute ("value", value);
    }

    root.addChildElement (new juce::XmlElement (*patterns->getChildByName ("Sequencer")));
    return host::makeStateDocument (root);
}
} // namespace

TEST (ClapEdition, StateRoundTripsFromTheVst3EditionThroughTheClapEditionExactly)
{
    auto vst3 = loadBuiltPlugin (host::ChannelLayout::stereo);
    ASSERT_NE (vst3, nullptr);
    vst3->setComponentState (makeFullDocument());
    const auto vst3State = vst3->getComponentState();
    const auto document = documentPartOf (vst3State);
    ASSERT_GT (document.getSize(), 1000u);
    ASSERT_LT (document.getSize(), vst3State.getSize()) << "the framework's private data follows the document";

    // The VST3 edition holds what it was given.
    const auto held = host::readStateDocument (document);
    ASSERT_NE (held, nullptr);
    EXPECT_EQ (held->getStringAttribute ("presetPath"), "/home/musician/.local/share/Korvalith/Tervix v3/Presets/User/Breaks/Half Time.kv");
    EXPECT_EQ (held->getChildByName ("Sequencer")->getChildElement (7)->getDoubleAttribute ("length"), 26.0);

    // Into the CLAP edition: the document alone, and the VST3 state as it stands, private data
    // and all (the document's envelope says where it ends), read in small pieces as a streaming
    // host gives it. The CLAP edition saves the very document.
    for (const auto& given : { document, vst3State })
    {
        ClapModule module (TERVIX_CLAP_MODULE);
        ClapInstance clap (module);
        ASSERT_TRUE (clap.isValid());
        ASSERT_TRUE (clap.loadState (bytesOf (given), 333));
        std::vector<std::uint8_t> clapState;
        ASSERT_TRUE (clap.saveState (clapState));
        EXPECT_TRUE (blockOf (clapState) == document);

        // Every parameter as the VST3 edition holds it.
        for (const auto& row : clapParameters)
        {
            double value = -1.0;
            ASSERT_TRUE (clap.getParameterValue (row.id, value)) << row.identifier;
            EXPECT_FLOAT_EQ ((float) row.normalised (value), vst3->findParameter (row.identifier)->getValue()) << row.identifier;
        }

        // And back into a fresh VST3 edition: the same state it started from.
        auto back = loadBuiltPlugin (host::ChannelLayout::stereo);
        ASSERT_NE (back, nullptr);
        back->setComponentState (blockOf (clapState));
        EXPECT_TRUE (back->getComponentState() == vst3State);

        // A restore is the host's own doing: the session is not marked as changed by it.
        clap.runMainThread (200);
        EXPECT_EQ (clap.requests.markDirty, 0);
    }
}

TEST (ClapEdition, DamagedStateNeverCrashesAndChangesNothingItCannotRead)
{
    const auto document = bytesOf (makeFullDocument());
    auto cut = document;
    cut.resize (document.size() / 2);
    auto wrongLength = document;
    wrongLength[4] = 0xff;
    wrongLength[5] = 0xff;
    wrongLength[6] = 0xff;
    wrongLength[7] = 0x7f;
    auto noise = document;
    for (std::size_t i = 0; i < noise.size(); i += 7)
        noise[i] = (std::uint8_t) (noise[i] * 31u + 17u);
    auto badNumbers = document;
    const std::string text (badNumbers.begin(), badNumbers.end());
    for (const auto* from : { "value=\"42.0\"", "length=\"26.0\"" })
    {
        const auto at = text.find (from);
        ASSERT_NE (at, std::string::npos) << from;
        const std::string replacement = std::string (from).substr (0, std::strlen (from) - 5) + "nan!\"";
        std::copy (replacement.begin(), replacement.end(), badNumbers.begin() + (long) at);
    }

    // A state that cannot be read is refused (the host can warn) and changes nothing; one that
    // can is taken, with what is wrong in it mended.
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> state;
        bool readable;
    };

    const Case cases[] = {
        { "empty", {}, false },
        { "one byte", { 0x56 }, false },
        { "only the header", { document.begin(), document.begin() + 8 }, false },
        { "cut in half", cut, false },
        { "length field far beyond the data (the document is whole)", wrongLength, true },
        { "every seventh byte changed", noise, false },
        { "numbers that are not numbers", badNumbers, true },
        { "not a document at all", std::vector<std::uint8_t> (70000, 0xa5), false },
    };

    ClapModule module (TERVIX_CLAP_MODULE);

    for (const auto& [name, state, readable] : cases)
    {
        SCOPED_TRACE (name);
        ClapInstance plugin (module);
        ASSERT_TRUE (plugin.isValid());
        ASSERT_TRUE (plugin.activate (48000.0, 256));
        std::vector<std::uint8_t> before, after;
        ASSERT_TRUE (plugin.saveState (before));
        EXPECT_EQ (plugin.loadState (state, 100), readable);
        ASSERT_TRUE (plugin.saveState (after));

        if (! readable)
        {
            EXPECT_TRUE (after == before);
        }

        // The parameters stay in range and the plug-in keeps producing finite audio.
        for (const auto& row : clapParameters)
        {
            double value = -1.0;
            ASSERT_TRUE (plugin.getParameterValue (row.id, value));
            EXPECT_TRUE (value >= row.minimum && value <= row.maximum) << row.identifier << " " << value;
        }

        std::vector<float> left (256, 0.25f), right (256, -0.25f);
        ClapTransport transport;
        transport.playing = true;

        for (int block = 0; block < 40; ++block)
        {
            ASSERT_NE (plugin.process ({ left.data(), right.data() }, { left.data(), right.data() }, 256, &transport), CLAP_PROCESS_ERROR);
            transport.timeInSamples += 256;
            transport.ppq += 256.0 * 120.0 / (60.0 * 48000.0);

            for (std::size_t i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i]));
        }

        // A state saved now is a document the VST3 edition reads back as the same.
        std::vector<std::uint8_t> saved;
        ASSERT_TRUE (plugin.saveState (saved));
        auto vst3 = loadBuiltPlugin (host::ChannelLayout::stereo);
        ASSERT_NE (vst3, nullptr);
        vst3->setComponentState (blockOf (saved));
        EXPECT_TRUE (documentPartOf (vst3->getComponentState()) == blockOf (saved));
    }
}

TEST (ClapEdition, RestoringAStateSendsNoValueEventsAndAsksTheHostToRescanTheValues)
{
    // A restore is the host's own doing: sending the values back as value events would make a
    // host that takes plug-in-side changes as edits record every session load as edits of the
    // user's. The host is asked to read them again instead, active or not.
    const auto document = bytesOf (makeFullDocument());
    ClapModule module (TERVIX_CLAP_MODULE);

    for (const auto active : { false, true })
    {
        SCOPED_TRACE (active ? "active" : "inactive");
        ClapInstance plugin (module);
        ASSERT_TRUE (plugin.isValid());

        if (active)
        {
            ASSERT_TRUE (plugin.activate (48000.0, 256));
        }

        ASSERT_TRUE (plugin.loadState (document, 333));

        // Whatever the plug-in queued reaches the host now: in the next blocks, or in a flush.
        std::vector<float> left (256, 0.5f), right (256, 0.5f);

        for (int block = 0; block < 4; ++block)
        {
            if (active)
            {
                ASSERT_EQ (plugin.process ({ left.data(), right.data() }, { left.data(), right.data() }, 256, nullptr), CLAP_PROCESS_CONTINUE);
            }
            else
            {
                plugin.flushParameters ({});
            }

            plugin.runMainThread (50);
        }

        EXPECT_EQ (plugin.countOutputEvents (CLAP_EVENT_PARAM_VALUE), 0u);
        EXPECT_EQ (plugin.requests.paramsFlush, 0);
        EXPECT_GE (plugin.requests.paramsRescan, 1);
        EXPECT_NE (plugin.requests.paramsRescanFlags & CLAP_PARAM_RESCAN_VALUES, 0u);
        EXPECT_EQ (plugin.requests.paramsRescanFlags & (CLAP_PARAM_RESCAN_INFO | CLAP_PARAM_RESCAN_ALL), 0u);
        EXPECT_EQ (plugin.requests.markDirty, 0);

        // The values the rescan reads are the state's.
        double pattern = 0.0, gateTime = 0.0;
        ASSERT_TRUE (plugin.getParameterValue (clapIdOf ("PatternNumber"), pattern));
        ASSERT_TRUE (plugin.getParameterValue (clapIdOf ("GateTime"), gateTime));
        EXPECT_EQ (pattern, 6.0);
        EXPECT_NEAR (gateTime, 0.42, 1e-6);
    }
}
