// The CLAP module's audio path neither allocates nor locks: the audio thread counters of
// tests/support around the plug-in's process calls, with the wrapper's own event handling
// (parameter events at offsets, the transport) inside the counted region. Built into the
// real-time test program, whose replaced allocation and lock functions count for the module too.

#include "ClapTestHost.h"
#include "support/AudioThreadCounters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
namespace counters = testsupport::audiothread;

void countAroundProcess (bool entering)
{
    counters::counting = entering;
}

/** A state document holding pattern lengths and gates that change from call to call. */
std::vector<std::uint8_t> patternsDocument (int round)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Korvalith presetPath=\"~/x.kv\"><Sequencer>";

    for (int p = 0; p < 8; ++p)
    {
        xml += "<Pattern id=\"" + std::to_string (p) + "\" length=\"" + std::to_string (1 + (p * 7 + round) % 32) + ".0\">";

        for (int s = 0; s < 32; ++s)
            xml += "<STEP id=\"" + std::to_string (s) + "\" gate=\"" + ((s + p + round) % 3 == 0 ? "0.0" : "1.0") + "\"/>";

        xml += "</Pattern>";
    }

    xml += "</Sequencer></Korvalith>";
    std::vector<std::uint8_t> document { 0x56, 0x43, 0x32, 0x21 };
    const auto length = (std::uint32_t) xml.size() + 1;

    for (int i = 0; i < 4; ++i)
        document.push_back ((std::uint8_t) (length >> (8 * i)));

    document.insert (document.end(), xml.begin(), xml.end());
    document.push_back (0);
    return document;
}

/** Runs 400 blocks of every size up to 2048 through the plug-in, with transports that play,
    stop, jump, lose their tempo or are missing, and patterns restored between blocks; with
    `withEvents`, every parameter moves at offsets inside every block. Returns the number of
    parameter events given.
*/
int runBlocks (korvalith::test::ClapInstance& plugin, bool withEvents)
{
    std::vector<clap_id> ids;
    for (const auto& parameter : plugin.getParameters())
        ids.push_back (parameter.id);

    std::vector<float> left (2048), right (2048);
    korvalith::test::ClapTransport transport;
    transport.sampleRate = 48000.0;
    int numEvents = 0;

    for (int block = 0; block < 400; ++block)
    {
        const auto numSamples = (std::uint32_t) (block % 41 == 40 ? 2048 : 32 + block % 480);
        std::vector<korvalith::test::ClapParameterEvent> events;

        if (withEvents)
        {
            for (std::size_t p = 0; p < ids.size(); ++p)
                events.push_back ({ (std::uint32_t) ((block * 13 + (int) p * 29) % (int) numSamples), ids[p], std::fmod (0.37 * block + 0.11 * (double) p, 1.0) });

            if (block % 5 == 0)
                events.push_back ({ numSamples - 1, ids[4], 0.5 });
        }

        numEvents += (int) events.size();

        if (block % 25 == 0)
            plugin.loadState (patternsDocument (block));

        const auto jump = block % 9 == 8;
        transport.playing = block % 23 < 20;
        transport.timeInSamples += jump ? 100000 : 0;
        transport.bpm = block % 37 == 36 ? std::numeric_limits<double>::quiet_NaN() : 60.0 + block % 120;
        transport.ppq = (double) transport.timeInSamples * 120.0 / (60.0 * 48000.0);

        for (std::uint32_t i = 0; i < numSamples; ++i)
            left[i] = right[i] = std::sin (0.01f * (float) (i + (std::uint32_t) block));

        if (plugin.process ({ left.data(), right.data() }, { left.data(), right.data() }, numSamples, block % 31 == 30 ? nullptr : &transport, events) == CLAP_PROCESS_ERROR)
            return -1;

        if (transport.playing)
            transport.timeInSamples += numSamples;
    }

    return numEvents;
}
} // namespace

TEST (AudioPathRealtime, TheClapModulesProcessNeitherAllocatesNorLocks)
{
    if (! counters::countsAllocations)
        GTEST_SKIP() << "the sanitizer runtime owns the allocation functions in this build";

    korvalith::test::ClapModule module (TERVIX_CLAP_MODULE);
    ASSERT_TRUE (module.isValid()) << module.getError();
    korvalith::test::ClapInstance plugin (module);
    ASSERT_TRUE (plugin.isValid());
    ASSERT_TRUE (plugin.activate (48000.0, 2048));

    // Not counted, a first block in which every parameter changes once: the wrapper's first
    // process call in the life of the module writes a note for debug builds about a missing
    // feature (one string, once per process), and with JUCE 7.0.12 the framework's listener list
    // of each parameter allocates the first time it calls its listeners.
    std::vector<korvalith::test::ClapParameterEvent> everyParameter;
    for (const auto& parameter : plugin.getParameters())
    {
        everyParameter.push_back ({ 0, parameter.id, 0.25 });
        everyParameter.push_back ({ 1, parameter.id, 0.75 });
    }
    std::vector<float> left (64), right (64);
    ASSERT_NE (plugin.process ({ left.data(), right.data() }, { left.data(), right.data() }, 64, nullptr, everyParameter), CLAP_PROCESS_ERROR);

    plugin.aroundPluginProcess = &countAroundProcess;
    counters::resetCounts();
    ASSERT_GE (runBlocks (plugin, false), 0);
    EXPECT_EQ (counters::allocations.load(), 0);
    EXPECT_EQ (counters::locks.load(), 0);

    // Parameter events: no allocation. The wrapper hands each changed value to the framework's
    // parameter listeners on the audio thread, and the framework takes its listener lock for
    // that (as its VST3 wrapper does for a host's parameter change): at most two locks a change,
    // and none of the plug-in's own.
    counters::resetCounts();
    const auto numEvents = runBlocks (plugin, true);
    ASSERT_GT (numEvents, 0);
    EXPECT_EQ (counters::allocations.load(), 0);
    EXPECT_LE (counters::locks.load(), 2 * numEvents);
    plugin.aroundPluginProcess = nullptr;
}
