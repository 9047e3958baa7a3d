// The framework's VST3 wrapper, as the project patches it, driven through the built module the
// way hosts drive it: component and controller state, the host notification on a state load,
// and the wrapper's message thread.

#include "Vst3RawHost.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>

using namespace korvalith::test;

namespace
{
/** Replaces one piece of the state's document with another of the same length, so that the
    document's own size field stays right.
*/
void replaceInDocument (std::vector<std::uint8_t>& state, const std::string& from, const std::string& to)
{
    ASSERT_EQ (from.size(), to.size());
    const auto found = std::search (state.begin(), state.end(), from.begin(), from.end());
    ASSERT_NE (found, state.end()) << from;
    std::copy (to.begin(), to.end(), found);
}

/** A state unlike a fresh instance's: other parameter values, a shorter first pattern and a
    closed step, written by the plug-in itself after loading it.
*/
std::vector<std::uint8_t> makeDistinctState (Vst3Module& module)
{
    Vst3Instance instance (module);
    auto state = instance.getState();
    replaceInDocument (state, "id=\"GateLag\" value=\"5.0\"", "id=\"GateLag\" value=\"7.5\"");
    replaceInDocument (state, "id=\"SequencerSwing\" value=\"50.0\"", "id=\"SequencerSwing\" value=\"62.0\"");
    replaceInDocument (state, "<Pattern id=\"0\" length=\"32.0\">", "<Pattern id=\"0\" length=\"12.0\">");
    replaceInDocument (state, "<STEP id=\"3\" gate=\"1.0\"/>", "<STEP id=\"3\" gate=\"0.0\"/>");
    instance.loadState (state);
    return instance.getState();
}

std::string executableName()
{
    char path[4096] = {};
    const auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);
    const std::string full (path, length > 0 ? (std::size_t) length : 0);
    return full.substr (full.find_last_of ('/') + 1);
}

bool runsAsArdour()
{
    return executableName().find ("Ardour") != std::string::npos;
}

/** How often each of this process's threads other than the calling one has gone to sleep and
    been woken so far (its voluntary context switches), by thread ID, with the thread's name.
*/
std::map<std::string, std::pair<std::string, long>> wakeUpsOfOtherThreads()
{
    const std::string tasks = "/proc/self/task";
    const auto self = std::to_string ((long) syscall (SYS_gettid));
    std::map<std::string, std::pair<std::string, long>> threads;

    if (auto* directory = opendir (tasks.c_str()))
    {
        while (auto* entry = readdir (directory))
        {
            const std::string id = entry->d_name;

            if (id == "." || id == ".." || id == self)
                continue;

            std::ifstream comm (tasks + "/" + id + "/comm");
            std::string name;
            std::getline (comm, name);

            std::ifstream status (tasks + "/" + id + "/status");

            for (std::string line; std::getline (status, line);)
                if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                    threads[id] = { name, std::stol (line.substr (line.find (':') + 1)) };
        }

        closedir (directory);
    }

    return threads;
}
} // namespace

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

namespace
{
/** An integer as the framework's streams write a "compressed" one: its byte count, then its
    bytes, least significant first.
*/
std::vector<std::uint8_t> compressedInt (std::uint32_t value)
{
    std::vector<std::uint8_t> bytes { 0 };

    for (; value > 0; value >>= 8)
        bytes.push_back ((std::uint8_t) value);

    bytes[0] = (std::uint8_t) (bytes.size() - 1);
    return bytes;
}

/** The state's document followed by a trailer that carries the given private data. */
std::vector<std::uint8_t> withPrivateData (const std::vector<std::uint8_t>& state, const std::vector<std::uint8_t>& privateData)
{
    const auto field = (std::size_t) findTrailerSizeField (state);
    std::uint64_t oldSize = 0;

    for (std::size_t i = 0; i < 8; ++i)
        oldSize |= (std::uint64_t) state[field + i] << (8 * i);

    std::vector<std::uint8_t> result (state.begin(), state.begin() + (long) (field - oldSize - 8));
    result.insert (result.end(), 8, 0);
    result.insert (result.end(), privateData.begin(), privateData.end());

    for (std::size_t i = 0; i < 8; ++i)
        result.push_back ((std::uint8_t) ((std::uint64_t) privateData.size() >> (8 * i)));

    const std::string magic = "JUCEPrivateData";
    result.insert (result.end(), magic.begin(), magic.end());
    return result;
}
} // namespace

TEST_F (Vst3Wrapper, PrivateDataWithCountsItCannotHoldIsIgnoredAtOnce)
{
    const auto state = makeDistinctState (*module);
    ASSERT_GE (findTrailerSizeField (state), 0);

    const auto tree = [] (std::initializer_list<std::vector<std::uint8_t>> parts)
    {
        const std::string type = "JUCEPrivateData";
        std::vector<std::uint8_t> bytes (type.begin(), type.end());
        bytes.push_back (0);

        for (const auto& part : parts)
            bytes.insert (bytes.end(), part.begin(), part.end());

        return bytes;
    };
    const std::vector<std::uint8_t> bypassName { 'B', 'y', 'p', 'a', 's', 's', 0 };

    struct Row
    {
        const char* what;
        std::vector<std::uint8_t> privateData;
    };
    const Row rows[] = {
        { "2^31 - 1 properties", tree ({ compressedInt (0x7fffffff) }) },
        { "a value of 2^31 - 1 bytes", tree ({ compressedInt (1), bypassName, compressedInt (0x7fffffff) }) },
        { "2^31 - 1 children", tree ({ compressedInt (0), compressedInt (0x7fffffff) }) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Vst3Instance instance (*module);
        const auto started = std::chrono::steady_clock::now();
        instance.loadState (withPrivateData (state, row.privateData));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        EXPECT_LT (took.count(), 1.0) << "seconds to load the state";
        EXPECT_TRUE (instance.getState() == state) << "the document is not restored";
    }
}

TEST_F (Vst3Wrapper, HostIsToldOfTheNewValuesOnAStateLoadOutsideArdoursLock)
{
    const auto state = makeDistinctState (*module);
    Vst3Instance instance (*module);
    instance.loadState (state);

    if (runsAsArdour())
    {
        // In Ardour the call comes later, from the plug-in's message thread.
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

    EXPECT_TRUE (instance.getState() == state);
}

TEST_F (Vst3Wrapper, MessageThreadSleepsWhileNoEditorIsOpenAndEndsAtOnce)
{
    // With no editor open, the plug-in's threads (its message thread and the framework's timer
    // thread) wake only for the plug-in's own timers and for X events, a few dozen times a second
    // on a quiet display and a couple of hundred while other programs work on the same display;
    // polling every millisecond wakes the message thread about a thousand times a second.
    auto instance = std::make_unique<Vst3Instance> (*module);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    const auto before = wakeUpsOfOtherThreads();
    ASSERT_FALSE (before.empty());
    std::this_thread::sleep_for (std::chrono::seconds (1));

    long wakeUps = 0;
    std::string perThread;

    for (const auto& [id, thread] : wakeUpsOfOtherThreads())
    {
        const auto found = before.find (id);
        const auto count = thread.second - (found != before.end() ? found->second.second : 0);
        wakeUps += count;
        perThread += " " + thread.first + " (" + id + "): " + std::to_string (count);
    }

    EXPECT_LT (wakeUps, 500) << "wake-ups of the plug-in's threads in one second:" << perThread;

    // Releasing the instance and leaving the module stop the thread without waiting for work.
    const auto started = std::chrono::steady_clock::now();
    instance.reset();
    module.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (500));
}
