/*
 * Keeps the counts and fixed tables behind a real-time audio test, and turns them into text. The
 * supervisor thread of SystemCallWatch adds to systemCalls while countingSystemCalls is up, and
 * the two record functions, installed as observers, fill lockSites and allocationSites. A trial
 * installs the observers, resets, brackets the plug-in's calls with countAround or a
 * CountedRegion, and reads the totals and descriptions afterwards. The site tables have no locking
 * of their own, so reset or read them only while nothing is being recorded.
 */
#include "AudioThreadWatch.h"

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <sys/syscall.h>

#include <sstream>

namespace testsupport::audiowatch
{
namespace counters = testsupport::audiothread;

std::atomic<bool> countingSystemCalls { false };
// Indexed by system call number; the supervisor leaves out numbers of 1024 and above.
std::array<std::atomic<long>, 1024> systemCalls {};
bool recordChains = false;

namespace
{

    /** The mutexes locked while counting, each with its count and, when asked for, the call chain
        of its first lock. A fixed table: recording allocates nothing.
    */
    struct LockSite
    {
        const void* mutex = nullptr;
        long count = 0;
        std::array<void*, 12> chain {};
        int chainLength = 0;
    };

    std::array<LockSite, 64> lockSites {};

    /** The call chains of the first allocations made while chains are recorded. */
    std::array<LockSite, 8> allocationSites {};

    void recordChain (LockSite& site)
    {
        // Taken outside the counted calls (see recordChains).
        const counters::UncountedRegion uncounted;
        // The first backtrace call may load the unwinder library and allocate, which would
        // otherwise count against the plug-in. Chains stop at 12 frames.
        site.chainLength = backtrace (site.chain.data(), (int) site.chain.size());
    }

    void recordAllocationSite() noexcept
    {
        if (! recordChains)
            return;

        for (auto& site : allocationSites)
        {
            if (site.count == 0)
            {
                // Claims the slot before the chain is taken. Once all eight are claimed, later
                // allocations leave no site.
                site.count = 1;
                recordChain (site);
                return;
            }
        }
    }

    void recordLockSite (const void* mutex) noexcept
    {
        for (auto& site : lockSites)
        {
            // Slots fill from the front and are never freed singly, so an empty one proves the
            // mutex is not in the table yet. With all 64 taken, a further mutex is dropped.
            if (site.mutex == nullptr)
                site.mutex = mutex;

            if (site.mutex == mutex)
            {
                ++site.count;

                // If recordChains goes up after a mutex was already counted, the chain is that of
                // its next lock, not its first.
                if (recordChains && site.chainLength == 0)
                    recordChain (site);

                return;
            }
        }
    }

} // namespace

void resetCounts()
{
    counters::resetCounts();

    for (auto& calls : systemCalls)
        calls = 0;

    lockSites = {};
    allocationSites = {};
}

long totalSystemCalls()
{
    long total = 0;

    for (auto& calls : systemCalls)
        total += calls.load();

    return total;
}

long memoryMappingCalls()
{
    // These four are also part of totalSystemCalls(), so a caller can subtract them from it.
    return systemCalls[SYS_mmap] + systemCalls[SYS_munmap] + systemCalls[SYS_madvise] + systemCalls[SYS_mprotect];
}

std::string describeSystemCalls()
{
    std::ostringstream text;

    // Goes in order of call number, each entry with a leading space: three writes and two futex
    // calls give " write x3 futex x2".
    for (std::size_t number = 0; number < systemCalls.size(); ++number)
        if (const auto calls = systemCalls[number].load(); calls > 0)
            text << " " << (number == SYS_write ? "write" : number == SYS_futex ? "futex"
                                : number == SYS_read                            ? "read"
                                : number == SYS_mmap                            ? "mmap"
                                : number == SYS_munmap                          ? "munmap"
                                                                                : "#" + std::to_string (number))
                 << " x" << calls;

    return text.str();
}

namespace
{
    /** A call chain as FILE+OFFSET ... from the caller of this program's counting functions on
        (resolve with addr2line -f -C -e FILE OFFSET).
    */
    std::string describeChain (const LockSite& site)
    {
        std::ostringstream text;
        // Drops only the leading frames of this program; after the first frame from another
        // module, its frames are kept.
        bool ownFrames = true;

        for (int i = 0; i < site.chainLength; ++i)
        {
            Dl_info info {};

            if (dladdr (site.chain[(std::size_t) i], &info) == 0 || info.dli_fname == nullptr)
                continue;

            const std::string file = info.dli_fname;
            const auto name = file.substr (file.find_last_of ('/') + 1);

            if (ownFrames && name == program_invocation_short_name)
                continue;

            ownFrames = false;
            // A return address points past its call, so one less lands inside it: 0x1235 in a
            // module based at 0x1000 gives +0x234.
            text << " " << name << "+0x" << std::hex
                 << ((std::uintptr_t) site.chain[(std::size_t) i] - (std::uintptr_t) info.dli_fbase - 1) << std::dec;
        }

        return text.str();
    }
} // namespace

std::string describeLockAndAllocationSites()
{
    std::ostringstream text;

    for (const auto& site : lockSites)
        if (site.mutex != nullptr)
            text << "  mutex " << site.mutex << ": " << site.count << " locks; locked from" << describeChain (site) << "\n";

    for (const auto& site : allocationSites)
        if (site.count > 0)
            text << "  allocation from" << describeChain (site) << "\n";

    return text.str();
}

// Plain flags, not a depth: leaving an inner pair also ends the counting of an outer one.
void countAround (bool entering) noexcept
{
    if (entering)
    {
        countingSystemCalls = true;
        counters::counting = true;
    }
    else
    {
        counters::counting = false;
        countingSystemCalls = false;
    }
}

void observeLocksAndAllocations() noexcept
{
    counters::observeAllocations (&recordAllocationSite);
    counters::observeLocks (&recordLockSite);
}

void stopObservingLocksAndAllocations() noexcept
{
    counters::observeAllocations (nullptr);
    counters::observeLocks (nullptr);
}
} // namespace testsupport::audiowatch
