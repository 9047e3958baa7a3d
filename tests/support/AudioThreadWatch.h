#pragma once

// What a real-time test watches on its audio thread beyond the allocations and locks that the
// counters of AudioThreadCounters.h count: its system calls, and where each mutex it locks and
// its first allocations were made from.
//
// - system calls: the thread puts itself under a seccomp filter that hands each of its system
//   calls to a supervisor thread of the program, which counts it and lets it run. Every system
//   call the kernel sees is counted, wherever it is made (inside a module, the framework, the
//   C library's own lock and allocator code); calls the C library answers without the kernel
//   (the clock) are not system calls.
// - locks and allocations: observers of the counters keep a fixed table of the mutexes locked
//   and, when asked, the call chains of the first locks and allocations.
// Only the watched thread writes these.

#include "AudioThreadCounters.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace testsupport::audiowatch
{
namespace counters = testsupport::audiothread;

extern std::atomic<bool> countingSystemCalls;
extern std::array<std::atomic<long>, 1024> systemCalls;

/** While set, the first lock of each mutex and the first allocations record their call chains. */
extern bool recordChains;

/** Sets the counters of AudioThreadCounters.h, the system calls and the tables back to 0. */
void resetCounts();

long totalSystemCalls();

/** The calls a sanitizer runtime makes to map memory for itself. */
long memoryMappingCalls();

/** Each system call counted, by name or number, with its count. */
std::string describeSystemCalls();

/** Each recorded mutex with its count and where it was first locked from, and where the
    first recorded allocations were made.
*/
std::string describeLockAndAllocationSites();

/** Installs the observers that keep the tables (before the watched thread counts), and removes
    them.
*/
void observeLocksAndAllocations() noexcept;
void stopObservingLocksAndAllocations() noexcept;

/** Raises every counter for the calling thread (entering) or lowers them: the system calls
    first, then the allocations and locks, lowered in the reverse order. A hook a test host calls
    around the plug-in's processing.
*/
void countAround (bool entering) noexcept;

// In an address-sanitized build the sanitizer runtime owns the allocation functions (and maps
// memory for its own bookkeeping): there allocations are not counted, and the runtime's memory
// mapping calls are told apart from the rest.
constexpr bool sanitizerOwnsMemory = ! counters::countsAllocations;

/** Counts the system calls of the thread that calls watchThisThread(), for as long as
    countingSystemCalls is up, and lets every one of them run.
*/
class SystemCallWatch
{
public:
    /** The supervisor starts here, before any thread is watched: a watched thread cannot start
        it (starting a thread is a system call, which would wait for the supervisor).
    */
    SystemCallWatch() :
        supervisor ([this]
                    { serve(); })
    {
    }

    ~SystemCallWatch()
    {
        abandoned = true;
        supervisor.join();

        if (listener >= 0)
            close (listener);
    }

    /** Puts the calling thread under the filter; false with the reason when the kernel refuses.
        The supervisor ends once every watched thread has ended.
    */
    bool watchThisThread (std::string& error)
    {
        sock_filter program[] = {
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
        };
        sock_fprog filter { (unsigned short) (sizeof (program) / sizeof (program[0])), program };

        if (prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        {
            error = "no_new_privs refused: " + std::string (std::strerror (errno));
            return false;
        }

        const auto fd = (int) syscall (SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter);

        if (fd < 0)
        {
            error = "the kernel refuses a seccomp filter with a listener: " + std::string (std::strerror (errno));
            return false;
        }

        // From here on, every system call of this thread waits for the supervisor.
        listener = fd;
        return true;
    }

private:
    void serve()
    {
        while (listener < 0)
        {
            if (abandoned)
                return;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        for (;;)
        {
            pollfd ready { listener, POLLIN, 0 };

            if (poll (&ready, 1, -1) < 0)
            {
                if (errno == EINTR)
                    continue;

                return;
            }

            if ((ready.revents & POLLIN) == 0)
                return; // every watched thread has ended

            seccomp_notif notification {};

            if (ioctl (listener, SECCOMP_IOCTL_NOTIF_RECV, &notification) != 0)
                continue; // the caller went away meanwhile

            const auto number = (std::size_t) notification.data.nr;

            if (countingSystemCalls.load() && number < systemCalls.size())
                systemCalls[number].fetch_add (1);

            seccomp_notif_resp response {};
            response.id = notification.id;
            response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            ioctl (listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
        }
    }

    std::atomic<int> listener { -1 };
    std::atomic<bool> abandoned { false };
    std::thread supervisor;
};

/** Counts the system calls of the watched thread while it lives. */
struct SystemCallsCounted
{
    SystemCallsCounted() noexcept { countingSystemCalls = true; }
    ~SystemCallsCounted() { countingSystemCalls = false; }
};

/** Raises every counter for the calling (audio) thread while it lives: the system calls first,
    then the allocations and locks, lowered in the reverse order.
*/
struct CountedRegion
{
    SystemCallsCounted systemCallsCounted;
    counters::CountedRegion allocationsAndLocksCounted;
};
} // namespace testsupport::audiowatch
