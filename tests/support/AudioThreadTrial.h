#pragma once

// The run a real-time test of a plug-in edition makes on an audio thread of its own, watched as
// AudioThreadWatch.h describes, and the checks it makes of what was counted. Each test brings
// its host: how it starts processing, the plug-in call it counts in one block, and what the
// host's main thread does meanwhile.
//
// In order, on the audio thread: the calibration (what the test names, a pipe write and a futex
// call of the trial's own, all counted: the counters must see them), the warm-up blocks (the
// first blocks of a thread may set up the framework's thread storage and grow listener lists:
// counted apart), the counted blocks, then a few blocks that record where each lock and the
// first allocations come from.

#include "AudioThreadWatch.h"

#include <functional>
#include <ostream>
#include <string>

namespace testsupport::audiowatch
{
/** What a trial runs. Every function but hostRound runs on the audio thread. */
struct AudioThreadTrial
{
    long warmUpBlocks = 200;
    long countedBlocks = 2000;

    /** What the host calls one processing call, for the messages: "block", "cycle". */
    std::string blockName = "block";

    /** Before anything is counted: false when the plug-in cannot process. */
    std::function<bool()> start = []
    { return true; };

    /** Counted in the calibration: what must allocate (and, with calibrationLocks, lock) where
        the plug-in's calls do.
    */
    std::function<void()> calibration;

    /** The message when the calibration's allocations are not seen. */
    std::string calibrationAllocations = "the module's allocations";

    /** The calibration also locks (where the counters count locks). */
    bool calibrationLocks = false;

    /** One block, counting (a CountedRegion, or a host's hook calling countAround) only around
        the plug-in's own call: false when that call fails.
    */
    std::function<bool (long block)> processBlock;

    /** Last, when start() succeeded. */
    std::function<void()> stop = [] {};

    /** One round of the host's main thread, run on the calling thread while the audio thread
        runs (none: the calling thread only waits).
    */
    std::function<void()> hostRound;
};

/** What the trial counted. */
struct AudioThreadCounts
{
    /** Why the audio thread cannot be watched here; nothing else was counted then. */
    std::string watchError;

    bool started = false;
    int failedCalls = 0;
    long calibrationAllocations = 0, calibrationLocks = 0, calibrationWrites = 0, calibrationFutexes = 0;
    long warmUpAllocations = 0, warmUpSystemCalls = 0;
    long allocations = 0, locks = 0, systemCalls = 0, mappingCalls = 0;
    std::string systemCallList, lockList;
};

/** Runs the trial on a watched thread of its own and returns what it counted. */
AudioThreadCounts runAudioThreadTrial (const AudioThreadTrial& trial);

/** The checks of every trial: it started, no call failed, the calibration was seen, and in the
    counted blocks nothing allocated and nothing called the system (but a sanitizer runtime
    mapping memory for itself).
*/
void expectNoAllocationOrSystemCall (const AudioThreadTrial& trial, const AudioThreadCounts& counts);

/** The counts as a report: the warm-up, then the counted blocks (ofEachBlock says what they
    were: "of 64 samples, 8 parameters moved in each"), with the system calls, the locks and
    where they come from.
*/
void printCounts (std::ostream& out, const AudioThreadTrial& trial, const AudioThreadCounts& counts, const std::string& ofEachBlock);
} // namespace testsupport::audiowatch

/** Skips the test where the kernel does not let a thread's system calls be watched. */
#define TERVIX_SKIP_UNLESS_WATCHED(counts) \
    if (! (counts).watchError.empty())     \
    GTEST_SKIP() << "system calls cannot be watched here: " << (counts).watchError
