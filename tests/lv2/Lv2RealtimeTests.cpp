// The LV2 module's run() as an LV2 host calls it: a lilv host (Lv2TestHost) sends a position
// with every cycle and, as a host's automation does, a patch:Set of every parameter at frames
// inside the cycle. Inside run() nothing may allocate or call the system, and the only locks are
// the framework's listener lock for each changed value (none of the plug-in's own); counted as
// tests/support/AudioThreadTrial.h describes, on a thread of its own.

#include "Lv2TestHost.h"

#include "support/AudioThreadTrial.h"
#include "support/BuiltBundles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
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

    // An allocation of the test's own: the module's allocations reach the same counter.
    std::unique_ptr<std::vector<int>> allocated;
    bool finite = true;

    AudioThreadTrial trial;
    trial.blockName = "cycle";
    trial.calibration = [&]
    { allocated = std::make_unique<std::vector<int>> (1000); };
    trial.calibrationAllocations = "an allocation";
    trial.start = [&]
    {
        plugin.aroundPluginRun = &countAround;
        return true;
    };
    trial.processBlock = [&] (long block)
    {
        runBlock (block);

        for (int i = 0; i < blockSize; ++i)
            finite = finite && std::isfinite (left[(std::size_t) i]) && std::isfinite (right[(std::size_t) i]);

        return true;
    };
    trial.stop = [&]
    { plugin.aroundPluginRun = nullptr; };

    const auto counts = runAudioThreadTrial (trial);

    TERVIX_SKIP_UNLESS_WATCHED (counts);
    expectNoAllocationOrSystemCall (trial, counts);
    EXPECT_TRUE (finite);

    const auto numChanges = trial.countedBlocks * (long) std::size (parameterRows);
    EXPECT_LE (counts.locks, 2 * numChanges) << counts.lockList;

    printCounts (std::cout, trial, counts, "of " + std::to_string (blockSize) + " samples, every parameter set in each");
}
