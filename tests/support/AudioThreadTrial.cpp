/*
 * Runs a caller-supplied trial on a fresh thread and gathers the allocations, locks and system
 * calls made there. The thread goes through calibration, warm-up, the counted blocks and four
 * recorded blocks; the counters are shared by these phases, so each phase starts with a reset and
 * its figures are copied out before the next one. The calling thread meanwhile plays the host,
 * then joins and hands back the counts, which can be checked or printed.
 */
#include "AudioThreadTrial.h"

#include <gtest/gtest.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace testsupport::audiowatch
{
namespace
{
    /** Counts the trial's calibration, a pipe write and a futex call of this thread's own. */
    void calibrate (const AudioThreadTrial& trial, AudioThreadCounts& counts)
    {
        // If pipe fails, the ends stay -1: the write below then fails with a bad descriptor but is
        // still a system call to count.
        int pipeEnds[2] = { -1, -1 };
        [[maybe_unused]] const auto piped = pipe (pipeEnds);
        std::atomic<int> word { 0 };

        resetCounts();
        {
            const CountedRegion region;
            trial.calibration();
            const char byte = 1;
            [[maybe_unused]] const auto written = write (pipeEnds[1], &byte, 1);
            // Nothing waits on word, so the wake returns at once; the call is made only to be
            // counted.
            syscall (SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        }
        counts.calibrationAllocations = counters::allocations;
        counts.calibrationLocks = counters::locks;
        counts.calibrationWrites = systemCalls[SYS_write];
        counts.calibrationFutexes = systemCalls[SYS_futex];
        close (pipeEnds[0]);
        close (pipeEnds[1]);
    }

    void processBlocks (const AudioThreadTrial& trial, AudioThreadCounts& counts, long first, long count)
    {
        // Block numbers carry on across phases: with 100 warm-up and 1000 counted blocks, the
        // calls get 0 to 99, then 100 to 1099.
        for (long block = first; block < first + count; ++block)
            counts.failedCalls += trial.processBlock (block) ? 0 : 1;
    }

    void runOnAudioThread (const AudioThreadTrial& trial, SystemCallWatch& watch, AudioThreadCounts& counts)
    {
        // On either early return the later counts keep their initial values and stop() is not
        // called.
        if (! watch.watchThisThread (counts.watchError))
            return;

        counts.started = trial.start();

        if (! counts.started)
            return;

        calibrate (trial, counts);

        resetCounts();
        processBlocks (trial, counts, 0, trial.warmUpBlocks);
        counts.warmUpAllocations = counters::allocations;
        counts.warmUpSystemCalls = totalSystemCalls();

        resetCounts();
        processBlocks (trial, counts, trial.warmUpBlocks, trial.countedBlocks);
        counts.allocations = counters::allocations;
        counts.locks = counters::locks;
        counts.systemCalls = totalSystemCalls();
        counts.mappingCalls = memoryMappingCalls();
        counts.systemCallList = describeSystemCalls();

        // A few more blocks, recording where each mutex is locked from.
        resetCounts();
        // Recording starts only after the counted figures are copied, so its own work cannot
        // change them. Failures in these four blocks are not added to failedCalls.
        recordChains = true;

        for (long block = 0; block < 4; ++block)
            trial.processBlock (trial.warmUpBlocks + trial.countedBlocks + block);

        recordChains = false;
        counts.lockList = describeLockAndAllocationSites();
        trial.stop();
    }
} // namespace

AudioThreadCounts runAudioThreadTrial (const AudioThreadTrial& trial)
{
    AudioThreadCounts counts;
    std::atomic<bool> finished { false };
    SystemCallWatch watch;
    observeLocksAndAllocations();

    std::thread audioThread ([&]
                             {
        runOnAudioThread (trial, watch, counts);
        finished = true; });

    // Without a hostRound this goes straight to the join. The flag is set even after an early
    // return, so the loop ends.
    while (trial.hostRound != nullptr && ! finished.load())
        trial.hostRound();

    // The audio thread fills counts without a lock; the join makes reading them here valid.
    audioThread.join();
    stopObservingLocksAndAllocations();
    return counts;
}

void expectNoAllocationOrSystemCall (const AudioThreadTrial& trial, const AudioThreadCounts& counts)
{
    ASSERT_TRUE (counts.started) << "the plug-in does not start processing";
    EXPECT_EQ (counts.failedCalls, 0);

    EXPECT_TRUE (sanitizerOwnsMemory || counts.calibrationAllocations > 0) << "the allocation counter misses " << trial.calibrationAllocations;

    if (trial.calibrationLocks)
    {
        EXPECT_TRUE (! counters::countsLocks || counts.calibrationLocks > 0) << "the lock counter misses the module's locks";
    }

    EXPECT_GE (counts.calibrationWrites, 1) << "the system call counter misses a write";
    EXPECT_GE (counts.calibrationFutexes, 1) << "the system call counter misses a futex call";

    if (! sanitizerOwnsMemory)
    {
        EXPECT_EQ (counts.allocations, 0) << "in " << trial.countedBlocks << " " << trial.blockName
                                          << "s (where the first were made from):\n"
                                          << counts.lockList;
    }

    // In a sanitized build, 5 system calls of which 5 are mapping calls pass as 0; otherwise
    // nothing is subtracted. Locks alone fail nothing here.
    const auto ownMappingCalls = sanitizerOwnsMemory ? counts.mappingCalls : 0;
    EXPECT_EQ (counts.systemCalls - ownMappingCalls, 0) << "in " << trial.countedBlocks << " " << trial.blockName << "s:" << counts.systemCallList;
}

void printCounts (std::ostream& out, const AudioThreadTrial& trial, const AudioThreadCounts& counts, const std::string& ofEachBlock)
{
    out << "warm-up (" << trial.warmUpBlocks << " " << trial.blockName << "s): " << counts.warmUpAllocations << " allocations, "
        << counts.warmUpSystemCalls << " system calls\n"
        << trial.countedBlocks << " " << trial.blockName << "s " << ofEachBlock << ": " << counts.allocations << " allocations, "
        << counts.systemCalls << " system calls" << counts.systemCallList << ", " << counts.locks << " locks ("
        << (double) counts.locks / (double) trial.countedBlocks << " a " << trial.blockName << "):\n"
        << counts.lockList << std::flush;
}
} // namespace testsupport::audiowatch
