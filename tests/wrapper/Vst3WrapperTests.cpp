// The framework's VST3 wrapper, as the project patches it, driven through the built module the
// way hosts drive it: component and controller state, the host notification on a state load,
// and the wrapper's message thread.

#include "MemoryPressure.h"
#include "PrivateData.h"
#include "ProcessThreads.h"
#include "TopLevelWindowWatch.h"
#include "Vst3RawHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>

using namespace korvalith::test;

namespace
{
/** A state unlike a fresh instance's: other parameter values, a shorter first pattern and a
    closed step, written by the plug-in itself after loading it.
*/
std::vector<std::uint8_t> makeDistinctState (Vst3Module& module)
{
    Vst3Instance instance (module);
    auto state = instance.getState();
    EXPECT_TRUE (replaceInDocument (state, "id=\"GateLag\" value=\"5.0\"", "id=\"GateLag\" value=\"7.5\""));
    EXPECT_TRUE (replaceInDocument (state, "id=\"SequencerSwing\" value=\"50.0\"", "id=\"SequencerSwing\" value=\"62.0\""));
    EXPECT_TRUE (replaceInDocument (state, "<Pattern id=\"0\" length=\"32.0\">", "<Pattern id=\"0\" length=\"12.0\">"));
    EXPECT_TRUE (replaceInDocument (state, "<STEP id=\"3\" gate=\"1.0\"/>", "<STEP id=\"3\" gate=\"0.0\"/>"));
    instance.loadState (state);
    return instance.getState();
}

} // namespace

/*  Ardour's library exports its version so, and the wrapper reads it to know the versions that
    hold a lock around the state hand-over. This program exports it too (see CMakeLists.txt), for
    the tests to set as a host of each version has it; left null, the program is no Ardour.
*/
namespace ARDOUR
{
extern const char* revision;
const char* revision = nullptr;
} // namespace ARDOUR

class Vst3Wrapper : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE (module->getFactory(), nullptr) << module->getError(); }

    std::unique_ptr<Vst3Module> module = std::make_unique<Vst3Module> (TERVIX_VST3_BUNDLE);
};

TEST_F (Vst3Wrapper, AValidStateWithItsTrailerRestoresExactly)
{
    const auto state = makeDistinctState (*module);
    ASSERT_GE (findTrailerSizeField (state), 0) << "the wrapper no longer appends its trailer";

    Vst3Instance fresh (*module);
    Vst3Instance loaded (*module);
    ASSERT_TRUE (fresh.getState() != state);

    loaded.loadState (state);
    EXPECT_TRUE (loaded.getState() == state);
    EXPECT_TRUE (loaded.getParameterValues() != fresh.getParameterValues());
}

TEST_F (Vst3Wrapper, ATrailerOfAWrongSizeNeverReadsOutsideTheChunk)
{
    const auto state = makeDistinctState (*module);
    const auto field = findTrailerSizeField (state);
    ASSERT_GE (field, 0);

    Vst3Instance reference (*module);
    reference.loadState (state);
    const auto referenceValues = reference.getParameterValues();
    const auto freshState = Vst3Instance (*module).getState();

    const auto chunkSize = (std::uint64_t) state.size();
    const auto magicAndSize = chunkSize - (std::uint64_t) field;

    struct Row
    {
        const char* what;
        std::uint64_t size;
        bool fitsInsideTheChunk;
    };
    const Row rows[] = {
        { "0", 0, true },
        { "1", 1, true },
        { "pointing exactly at the chunk start", chunkSize - magicAndSize, false },
        { "a few KiB larger than the chunk", chunkSize + 4096, false },
        { "2^31 - 1", 0x7fffffffu, false },
        { "2^30 more than the chunk", chunkSize + (1ull << 30), false },
        { "2^63", 1ull << 63, false },
        { "2^64 - 1", std::numeric_limits<std::uint64_t>::max(), false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Vst3Instance instance (*module);
        instance.loadState (withTrailerSize (state, row.size));
        const auto after = instance.getState();

        // A trailer that does not fit is ignored and the document restores in full; one that fits
        // but is wrong may cut the document, which is then refused as a whole.
        if (row.fitsInsideTheChunk)
            EXPECT_TRUE (after == state || after == freshState) << "neither ignored nor restored";
        else
        {
            EXPECT_TRUE (after == state) << "not restored from the document";
            EXPECT_TRUE (instance.getParameterValues() == referenceValues) << "parameters not restored";
        }
    }
}

TEST_F (Vst3Wrapper, PrivateDataIsTakenOnlyInTheShapeTheWrapperWritesAndOtherwiseIgnoredAtOnce)
{
    capAddressSpaceAt8GB();
    const auto state = makeDistinctState (*module);
    const auto field = findTrailerSizeField (state);
    ASSERT_GE (field, 0);
    ASSERT_TRUE (withPrivateData (state, field, wrapperPrivateData (false)) == state)
        << "the wrapper writes its private data differently now";

    for (const auto& row : privateDataCases())
    {
        SCOPED_TRACE (row.what);
        Vst3Instance instance (*module);
        const auto started = std::chrono::steady_clock::now();
        instance.loadState (withPrivateData (state, field, row.privateData));
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        EXPECT_LT (took.count(), 50.0) << "milliseconds to load the state";

        // The document is applied in every case; the private data is taken or has no effect.
        const auto expected = row.taken ? withPrivateData (state, field, row.privateData) : state;
        EXPECT_TRUE (instance.getState() == expected) << (row.taken ? "not taken" : "not ignored");
    }
}

TEST_F (Vst3Wrapper, HostIsToldOfTheNewValuesOnAStateLoadOutsideArdoursLock)
{
    const auto state = makeDistinctState (*module);
    Vst3Instance reference (*module);
    reference.loadState (state);
    const auto expectedValues = reference.getParameterValues();

    // Ardour before 7.4 holds its lock around setComponentState: the call must come later, from
    // the plug-in's message thread. Every other host is told from inside setComponentState.
    struct Row
    {
        const char* revision; // ARDOUR::revision, or none
        bool later;
    };

    const Row rows[] = {
        { nullptr, false },      // not Ardour
        { "7.3.0~ds0-1", true }, // Debian 12's
        { "7.2", true },
        { "6.9.0", true },
        { "7.4", false },              // fixed there
        { "7.10.1", false },           // minors compare as numbers
        { "8.12-35-g1a2b3c4", false }, // a build from Ardour 8's sources
        { "10.0", false },
        { "", false }, // no version to read: not taken for Ardour
        { "7", false },
        { "seven.three", false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.revision == nullptr ? std::string ("no ARDOUR::revision") : "ARDOUR::revision \"" + std::string (row.revision) + "\"");
        ARDOUR::revision = row.revision;

        Vst3Instance instance (*module);
        ASSERT_TRUE (instance.getParameterValues() != expectedValues);
        instance.loadState (state);

        if (row.later)
        {
            EXPECT_EQ (instance.handler.valuesChangedInsideSetComponentState.load(), 0);

            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
            while (instance.handler.valuesChanged.load() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            EXPECT_EQ (instance.handler.valuesChanged.load(), 1);
        }
        else
        {
            EXPECT_EQ (instance.handler.valuesChangedInsideSetComponentState.load(), 1);
            EXPECT_EQ (instance.handler.valuesChanged.load(), 1);
        }

        EXPECT_TRUE (instance.getParameterValues() == expectedValues);
        EXPECT_TRUE (instance.getState() == state);
    }

    ARDOUR::revision = nullptr;
}

TEST_F (Vst3Wrapper, MessageThreadSleepsWhileNoEditorIsOpenAndEndsAtOnce)
{
    // With no editor open, the plug-in's threads (its message thread and the framework's timer
    // thread) wake only for the plug-in's own timers and for X events, a few dozen times a second
    // on a quiet display; polling every millisecond wakes the message thread about a thousand
    // times a second, and still several hundred when a loaded machine stretches each
    // millisecond's sleep. Of three seconds the quietest counts: a polling thread wakes that
    // often in every one of them, while a burst from outside fills at most one. Two are known,
    // and every second shows what it held of them:
    // - other programs' windows: the framework's message thread hears of every top-level window
    //   made or destroyed on the display (two programs making and releasing plug-in instances
    //   in turn there woke it about 500 times a second). This test has its display to itself.
    // - a machine out of memory: its threads wait for reclaim and for pages read back, and each
    //   wait counts (29,690 in one "second" stretched to 7.7 s while another program took
    //   all the memory the kernel had).
    TopLevelWindowWatch windows;
    auto instance = std::make_unique<Vst3Instance> (*module);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    windows.takeChanges();

    ASSERT_TRUE (pluginMessageThreadIsRunning());
    long quietest = std::numeric_limits<long>::max();
    std::string seconds;

    for (int second = 0; second < 3; ++second)
    {
        const auto began = std::chrono::steady_clock::now();
        const auto memoryStallBefore = machineMemoryStallMicroseconds();
        const auto [wakeUps, perThread] = wakeUpsDuring ([]
                                                         { std::this_thread::sleep_for (std::chrono::seconds (1)); });
        const auto memoryStall = machineMemoryStallSince (memoryStallBefore);
        const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - began);
        quietest = std::min (quietest, wakeUps);
        seconds += "\n " + std::to_string (wakeUps) + " in " + std::to_string (lasted.count()) + " ms:" + perThread
            + "; top-level windows made or destroyed on the display: "
            + (windows.isWatching() ? std::to_string (windows.takeChanges()) : "not watched")
            + "; the machine's tasks waited for memory: " + memoryStall;
    }

    EXPECT_LT (quietest, 300) << "wake-ups of the plug-in's threads in each of three seconds:" << seconds;

    // Releasing the instance and leaving the module stop the thread without waiting for work.
    const auto started = std::chrono::steady_clock::now();
    const auto memoryStallBefore = machineMemoryStallMicroseconds();
    instance.reset();
    module.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (500))
        << "the machine's tasks waited for memory meanwhile: " << machineMemoryStallSince (memoryStallBefore);
}
