#pragma once

// What the real-time tests count on the audio path: the allocations and locks of the thread
// inside a CountedRegion (AudioPathRealtimeTests.cpp replaces the functions that count them).

#include <atomic>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TERVIX_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TERVIX_SANITIZED_BUILD 1
#endif

namespace audiopath
{
// In the program's own static thread storage: reading it never allocates, even inside malloc.
extern __attribute__ ((tls_model ("initial-exec"))) thread_local bool counting;
extern std::atomic<long> allocations;
extern std::atomic<long> locks;

/** Counts what happens on this thread inside its lifetime. */
struct CountedRegion
{
    CountedRegion() noexcept { counting = true; }
    ~CountedRegion() { counting = false; }
};
} // namespace audiopath
