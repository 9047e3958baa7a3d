#pragma once

// What the real-time tests count on an audio thread: the allocations and locks of a thread while
// it is inside a CountedRegion. AudioThreadCounters.cpp replaces the functions that count them
// (operator new and delete, malloc, calloc, realloc and the aligned forms, the pthread lock
// functions) in every program that links it; their calls from a module the program loads reach
// them too. Only the counting thread counts: the framework's own threads running beside it are
// not the audio path.
//
// In a sanitized build the sanitizer runtime owns the allocation functions: they are not replaced
// and allocations are not counted. The address sanitizer leaves the lock functions to the
// program, and locks are counted there; in a thread- or memory-sanitized build they are not
// replaced either (the thread sanitizer intercepts them itself).

#include "SanitizedBuild.h"

#include <atomic>

namespace testsupport::audiothread
{
#if defined(TERVIX_SANITIZED_BUILD)
constexpr bool countsAllocations = false;
#else
constexpr bool countsAllocations = true;
#endif

#if defined(TERVIX_SANITIZED_BUILD) && ! defined(TERVIX_ADDRESS_SANITIZER)
constexpr bool countsLocks = false;
#else
constexpr bool countsLocks = true;
#endif

// In the program's own static thread storage: reading it never allocates, even inside malloc.
extern __attribute__ ((tls_model ("initial-exec"))) thread_local bool counting;
extern std::atomic<long> allocations;
extern std::atomic<long> locks;

/** Sets both counters back to 0. */
void resetCounts() noexcept;

/** Counts what happens on this thread inside its lifetime. */
struct CountedRegion
{
    CountedRegion() noexcept { counting = true; }
    ~CountedRegion() { counting = false; }
};

/** Stops counting on this thread inside its lifetime, inside a CountedRegion: for an observer
    that itself calls what is counted.
*/
struct UncountedRegion
{
    UncountedRegion() noexcept { counting = false; }
    ~UncountedRegion() { counting = true; }
};

/** Called on the counting thread for each allocation it counts, after the counter has moved. */
using AllocationObserver = void (*)() noexcept;

/** Called on the counting thread for each lock it counts, with the mutex or read-write lock
    locked, after the counter has moved.
*/
using LockObserver = void (*) (const void* lock) noexcept;

/** Installs the observers (nullptr for none); set them before the counting thread counts. */
void observeAllocations (AllocationObserver observer) noexcept;
void observeLocks (LockObserver observer) noexcept;
} // namespace testsupport::audiothread
