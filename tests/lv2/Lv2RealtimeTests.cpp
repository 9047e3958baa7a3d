// The LV2 module's run() as an LV2 host calls it: a lilv host (Lv2TestHost) sends a position
// with every cycle and, as a host's automation does, a patch:Set of every parameter at frames
// inside the cycle. Inside run() nothing may allocate or call the system, and the only locks are
// the framework's listener lock for each changed value (none of the plug-in's own); counted as
// tests/support/AudioThreadWatch.h describes, on a thread of its own.

#include "Lv2TestHost.h"

#include "support/AudioThreadCounters.h"
#include "support/AudioThreadWatch.h"
#include "support/BuiltBundles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
namespace counters = testsupport::audiothread;
using namespace testsupport::audiowatch;

/** The parameters as the LV2 edition describes them: their identifiers and plain ranges. */
struct ParameterRow
{
    const char* identifier;
    float minimum, maximum;
    bool whole;
};

constexpr ParameterRow parameterRows[] = {
    { "PatternNumber", 1.0f, 8.0f, true },
    { "SequencerRateNum", 1.0f, 16.0f, true },
    { "SequencerRateDenom", 1.0f, 32.0f, true },
    { "SequencerSwing", 20.0f, 80.0f, false },
    { "GateTime", 0.0f, 100.0f, false },
    { "GateTie", 0.0f, 1.0f, true },
    { "GateLag", 1.0f, 200.0f, false },
    { "GateIntensity", 0.0f, 100.0f, false },
};
} // namespace

TEST (Lv2Realtime, RunNeitherAllocatesNorCallsTheSystemWhileTheHostAutomates)
{
    constexpr int blockSize = 64;
    constexpr long warmUpBlocks = 200;
    constexpr long countedBlocks = 2000;

    Lv2TestHost host (testsupport::lv2BundlePath(), TERVIX_LV2_URI);
    ASSERT_NE (host.getPlugin(), nullptr);
    Lv2TestHost::Instance plugin (host, 48000.0, blockSize);
    ASSERT_TRUE (plugin.isValid());

    std::vector<LV2_URID> parameters;
    for (const auto& row : parameterRows)
        parameters.push_back (host.map ((std::string (TERVIX_LV2_URI) + ":" + row.identifier).c_str()));

    std::vector<float> input (blockSize), left (blockSize), right (blockSize);
    std::vector<Lv2TestHost::Instance::ParameterChange> changes (std::size (parameterRows));

    const auto runBlock = [&] (long block)
    {
        for (std::size_t k = 0; k < changes.size(); ++k)
        {
            const auto& row = parameterRows[k];
            const auto position = std::fmod (0.1234567 * (double) block + 0.125 * (double) k, 1.0);
            auto value = row.minimum + (float) position * (row.maximum - row.minimum);
            changes[k] = { parameters[k], row.whole ? std::round (value) : value, (int64_t) ((block + (long) k) % blockSize) };
        }

        std::sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b)
                   { return a.frame < b.frame; });

        for (int i = 0; i < blockSize; ++i)
            input[(std::size_t) i] = std::sin (0.01f * (float) (block * blockSize + i));

        Lv2TestHost::Instance::Position position;
        position.frame = block * blockSize;
        const auto beats = (double) position.frame / 24000.0;
        position.bar = (int64_t) (beats / 4.0);
        position.barBeat = (float) (beats - 4.0 * (double) position.bar);
        position.beat = beats;
        plugin.process (input.data(), input.data(), left.data(), right.data(), blockSize, position, changes);
    };

    struct Outcome
    {
        std::string watchError;
        long calibrationAllocations = 0, calibrationWrites = 0;
        long warmUpAllocations = 0, warmUpSystemCalls = 0;
        long allocations = 0, locks = 0, systemCalls = 0, mappingCalls = 0;
        std::string systemCallList, lockList;
        bool finite = true;
    } outcome;

    SystemCallWatch watch;
    observeLocksAndAllocations();

    std::thread audioThread ([&]
                             {
        if (! watch.watchThisThread (outcome.watchError))
            return;

        // The counters see what run() must not do: an allocation and a write of this thread's.
        {
            int pipeEnds[2] = { -1, -1 };
            [[maybe_unused]] const auto piped = pipe (pipeEnds);
            resetCounts();
            countAround (true);
            auto* allocated = new std::vector<int> (1000);
            const char byte = 1;
            [[maybe_unused]] const auto written = write (pipeEnds[1], &byte, 1);
            countAround (false);
            delete allocated;
            outcome.calibrationAllocations = counters::allocations;
            outcome.calibrationWrites = systemCalls[SYS_write];
            close (pipeEnds[0]);
            close (pipeEnds[1]);
        }

        plugin.aroundPluginRun = &countAround;
        resetCounts();

        for (long block = 0; block < warmUpBlocks; ++block)
            runBlock (block);

        outcome.warmUpAllocations = counters::allocations;
        outcome.warmUpSystemCalls = totalSystemCalls();
        resetCounts();

        for (long block = warmUpBlocks; block < warmUpBlocks + countedBlocks; ++block)
        {
            runBlock (block);

            for (int i = 0; i < blockSize; ++i)
                outcome.finite = outcome.finite && std::isfinite (left[(std::size_t) i]) && std::isfinite (right[(std::size_t) i]);
        }

        outcome.allocations = counters::allocations;
        outcome.locks = counters::locks;
        outcome.systemCalls = totalSystemCalls();
        outcome.mappingCalls = memoryMappingCalls();
        outcome.systemCallList = describeSystemCalls();

        resetCounts();
        recordChains = true;

        for (long block = 0; block < 4; ++block)
            runBlock (warmUpBlocks + countedBlocks + block);

        recordChains = false;
        outcome.lockList = describeLockAndAllocationSites();
        plugin.aroundPluginRun = nullptr; });

    audioThread.join();
    stopObservingLocksAndAllocations();

    if (! outcome.watchError.empty())
        GTEST_SKIP() << "system calls cannot be watched here: " << outcome.watchError;

    EXPECT_TRUE (sanitizerOwnsMemory || outcome.calibrationAllocations > 0) << "the allocation counter misses an allocation";
    EXPECT_GE (outcome.calibrationWrites, 1) << "the system call counter misses a write";
    EXPECT_TRUE (outcome.finite);

    if (! sanitizerOwnsMemory)
    {
        EXPECT_EQ (outcome.allocations, 0) << "in " << countedBlocks << " cycles (where the first were made from):\n"
                                           << outcome.lockList;
    }

    const auto ownMappingCalls = sanitizerOwnsMemory ? outcome.mappingCalls : 0;
    EXPECT_EQ (outcome.systemCalls - ownMappingCalls, 0) << "in " << countedBlocks << " cycles:" << outcome.systemCallList;

    const auto numChanges = countedBlocks * (long) std::size (parameterRows);
    EXPECT_LE (outcome.locks, 2 * numChanges) << outcome.lockList;

    std::cout << "warm-up (" << warmUpBlocks << " cycles): " << outcome.warmUpAllocations << " allocations, "
              << outcome.warmUpSystemCalls << " system calls\n"
              << countedBlocks << " cycles of " << blockSize << " samples, every parameter set in each: "
              << outcome.allocations << " allocations, " << outcome.systemCalls << " system calls"
              << outcome.systemCallList << ", " << outcome.locks << " locks ("
              << (double) outcome.locks / (double) countedBlocks << " a cycle):\n"
              << outcome.lockList << std::flush;
}
