#pragma once

// Render scenarios shared by the two sides of the end-to-end comparison: the plug-in's bundle
// driven through the VST3 interface, and the gate sequencer engine driven directly by the
// reference program. Only the standard library is used here, so both programs build the very
// same blocks, parameter changes and input samples.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvalith::test
{
/** A parameter change a host makes before a block: a parameter identifier and the value in
    the parameter's own units, as text.
*/
using ParameterChange = std::pair<std::string, std::string>;

/** One block as the host delivers it. */
struct ScenarioBlock
{
    int numSamples = 0;
    bool hasPosition = true; ///< false: the host's play head gives no position at all
    bool hasPpq = true;      ///< false: a position without the musical position (quarter notes)
    bool playing = false;
    double bpm = 120.0;
    double ppq = 0.0;
    std::int64_t timeInSamples = 0;
    std::vector<ParameterChange> changes;
};

/** One value of the pattern bank, by flat index. */
struct BankValue
{
    int index = 0;
    float value = 0.0f;
};

struct Scenario
{
    std::string name;
    double sampleRate = 48000.0;
    int numInputs = 2;
    int numOutputs = 2;
    int maximumBlockSize = 512;
    std::vector<BankValue> bank;
    std::vector<ScenarioBlock> blocks;

    int getTotalSamples() const
    {
        int total = 0;

        for (const auto& block : blocks)
            total += block.numSamples;

        return total;
    }
};

/** A host's song position that blocks are cut from. While playing, the time in samples and
    the position in quarter notes advance together at the current tempo; a tempo change keeps
    both continuous, a locate jumps.
*/
struct SongCursor
{
    double sampleRate = 48000.0;
    double bpm = 120.0;
    bool playing = true;
    std::int64_t sample = 0;
    double ppq = 0.0;

    void locate (double newPpq)
    {
        ppq = newPpq;
        sample = (std::int64_t) (newPpq * 60.0 * sampleRate / bpm);
    }

    ScenarioBlock next (int numSamples, std::vector<ParameterChange> changes = {})
    {
        ScenarioBlock block;
        block.numSamples = numSamples;
        block.playing = playing;
        block.bpm = bpm;
        block.ppq = ppq;
        block.timeInSamples = sample;
        block.changes = std::move (changes);

        if (playing)
        {
            sample += numSamples;
            ppq += (double) numSamples * bpm / (60.0 * sampleRate);
        }

        return block;
    }
};

inline int gateBankIndex (int pattern, int step) { return 8 + 32 * pattern + step; }

/** Bank values for one pattern: its length and its steps ('x' open, '.' closed). */
inline std::vector<BankValue> makePattern (int pattern, const std::string& steps)
{
    std::vector<BankValue> values { { pattern, (float) steps.size() } };

    for (std::size_t s = 0; s < steps.size(); ++s)
        values.push_back ({ gateBankIndex (pattern, (int) s), steps[s] == 'x' ? 1.0f : 0.0f });

    return values;
}

inline void append (std::vector<BankValue>& destination, const std::vector<BankValue>& values)
{
    destination.insert (destination.end(), values.begin(), values.end());
}

/** Deterministic input: noise from an integer generator, the same on every machine. */
inline std::vector<float> makeScenarioInput (const Scenario& scenario, int channel)
{
    std::vector<float> samples ((std::size_t) scenario.getTotalSamples());
    auto state = (std::uint32_t) (2654435761u * (std::uint32_t) (channel + 1));

    for (auto& sample : samples)
    {
        state = state * 1664525u + 1013904223u;
        sample = ((float) (state >> 8) / 16777216.0f - 0.5f) * 0.8f;
    }

    return samples;
}

//==============================================================================
inline std::vector<Scenario> makeScenarios()
{
    std::vector<Scenario> scenarios;

    {
        // Every other step open for half its length, a short lag: the basic gate.
        Scenario s;
        s.name = "gate-pattern";
        s.bank = makePattern (0, "x.x.x.x.x.x.x.x.");
        SongCursor song { s.sampleRate, 120.0 };
        s.blocks.push_back (song.next (512, { { "GateTime", "50" }, { "GateLag", "1" } }));

        while (s.getTotalSamples() < 120000)
            s.blocks.push_back (song.next (512));

        scenarios.push_back (s);
    }

    {
        // Swing, tie and intensity on an odd-length pattern at eighth notes, 44.1 kHz, blocks of
        // 300, starting between steps.
        Scenario s;
        s.name = "swing-tie-intensity";
        s.sampleRate = 44100.0;
        s.maximumBlockSize = 300;
        append (s.bank, makePattern (2, "xx.x."));
        SongCursor song { s.sampleRate, 133.0 };
        song.locate (2.75);
        s.blocks.push_back (song.next (300, { { "PatternNumber", "3" }, { "SequencerSwing", "66" }, { "GateTie", "on" }, { "GateTime", "30" }, { "GateIntensity", "40" }, { "GateLag", "10" }, { "SequencerRateDenom", "8" } }));

        while (s.getTotalSamples() < 110000)
            s.blocks.push_back (song.next (300));

        scenarios.push_back (s);
    }

    for (auto outputs : { 2, 1 })
    {
        // Mono in, with stereo or mono out.
        Scenario s;
        s.name = outputs == 2 ? "mono-to-stereo" : "mono";
        s.numInputs = 1;
        s.numOutputs = outputs;
        s.bank = makePattern (0, "x.xx.x.");
        SongCursor song { s.sampleRate, 150.0 };
        s.blocks.push_back (song.next (512, { { "GateTime", "70" }, { "GateLag", "3" } }));

        while (s.getTotalSamples() < 60000)
            s.blocks.push_back (song.next (512));

        scenarios.push_back (s);
    }

    {
        // Automation from block to block: a gate time sweep, a pattern change, a rate change
        // while playing (resynchronises), swing, tie and intensity moves.
        Scenario s;
        s.name = "automation";
        s.maximumBlockSize = 256;
        s.bank = makePattern (0, "x.x.xxx.x..x.xx.");
        append (s.bank, makePattern (1, "xxx."));
        SongCursor song { s.sampleRate, 124.0 };

        for (int block = 0; block < 480; ++block)
        {
            std::vector<ParameterChange> changes;

            if (block < 100)
                changes.push_back ({ "GateTime", std::to_string (100 - block) });

            if (block == 40)
                changes.push_back ({ "GateLag", "1" });
            if (block == 120)
                changes.push_back ({ "PatternNumber", "2" });
            if (block == 170)
                changes.push_back ({ "SequencerRateDenom", "8" });
            if (block == 200)
                changes.push_back ({ "SequencerSwing", "72" });
            if (block == 240)
                changes.push_back ({ "GateTie", "on" });
            if (block == 260)
                changes.push_back ({ "GateTime", "20" });
            if (block == 300)
                changes.push_back ({ "PatternNumber", "1" });
            if (block == 330)
                changes.push_back ({ "GateIntensity", "55" });
            if (block == 360)
                changes.push_back ({ "SequencerRateNum", "3" });
            if (block == 400)
                changes.push_back ({ "GateLag", "150" });
            if (block == 430)
                changes.push_back ({ "GateTie", "off" });

            s.blocks.push_back (song.next (256, changes));
        }

        scenarios.push_back (s);
    }

    {
        // The transport: stopped (the clock runs freely at the host tempo), start from a
        // position between steps, a loop jump back, a stop and a new start elsewhere, a tempo
        // change while playing (no resynchronisation), blocks without any position, pre-roll.
        Scenario s;
        s.name = "transport";
        s.maximumBlockSize = 480;
        s.bank = makePattern (0, "x.xx..x.x.x.xxx.");
        SongCursor song { s.sampleRate, 96.0 };
        song.playing = false;
        s.blocks.push_back (song.next (480, { { "GateTime", "60" }, { "GateLag", "2" } }));

        for (int i = 0; i < 30; ++i)
            s.blocks.push_back (song.next (480));

        song.playing = true;
        song.locate (3.5);

        for (int i = 0; i < 60; ++i)
            s.blocks.push_back (song.next (480));

        song.locate (1.0); // a loop jump back

        for (int i = 0; i < 40; ++i)
            s.blocks.push_back (song.next (480));

        song.playing = false;

        for (int i = 0; i < 25; ++i)
            s.blocks.push_back (song.next (480));

        for (int i = 0; i < 10; ++i)
        {
            ScenarioBlock noPosition;
            noPosition.numSamples = 480;
            noPosition.hasPosition = false;
            s.blocks.push_back (noPosition);
        }

        song.playing = true;
        song.locate (9.25);

        for (int i = 0; i < 40; ++i)
            s.blocks.push_back (song.next (480));

        song.bpm = 140.0; // a tempo change keeps the clock's phase

        for (int i = 0; i < 40; ++i)
            s.blocks.push_back (song.next (480));

        song.locate (-2.0); // pre-roll before the song start

        for (int i = 0; i < 50; ++i)
            s.blocks.push_back (song.next (480));

        scenarios.push_back (s);
    }

    {
        // Blocks of every size up to the maximum, including single samples and empty blocks.
        Scenario s;
        s.name = "block-sizes";
        s.maximumBlockSize = 1024;
        s.bank = makePattern (0, "x..x.x..");
        SongCursor song { s.sampleRate, 110.0 };
        const int sizes[] = { 1, 1024, 7, 0, 513, 1, 1, 64, 1000, 0, 333, 1024, 2, 999 };
        s.blocks.push_back (song.next (128, { { "GateTime", "45" }, { "GateLag", "1.5" }, { "SequencerRateDenom", "32" } }));

        for (int round = 0; round < 12; ++round)
            for (auto size : sizes)
                s.blocks.push_back (song.next (size));

        scenarios.push_back (s);
    }

    return scenarios;
}

inline const Scenario* findScenario (const std::vector<Scenario>& scenarios, const std::string& name)
{
    for (const auto& scenario : scenarios)
        if (scenario.name == name)
            return &scenario;

    return nullptr;
}
} // namespace korvalith::test
