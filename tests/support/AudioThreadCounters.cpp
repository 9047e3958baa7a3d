// The replaced allocation and lock functions of AudioThreadCounters.h. Linked into a program as
// an object file (never from an archive), so that the program itself defines them and every
// caller in the process, a module it loads as well, reaches them.

#include "AudioThreadCounters.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

namespace testsupport::audiothread
{
// Starts false on every thread, so a thread counts nothing until its own flag is raised.
__attribute__ ((tls_model ("initial-exec"))) thread_local bool counting = false;
// Both counters are shared by all threads and constant-initialised, so the replaced functions can
// already run during static initialisation.
std::atomic<long> allocations { 0 };
std::atomic<long> locks { 0 };

namespace
{
    std::atomic<AllocationObserver> allocationObserver { nullptr };
    std::atomic<LockObserver> lockObserver { nullptr };
} // namespace

void resetCounts() noexcept
{
    allocations = 0;
    locks = 0;
}

void observeAllocations (AllocationObserver observer) noexcept { allocationObserver = observer; }
void observeLocks (LockObserver observer) noexcept { lockObserver = observer; }

namespace
{
    // Runs at the head of each replaced allocation function, before the memory is asked for, so a
    // request that fails is counted too. In a sanitized build nothing calls it, hence
    // maybe_unused.
    [[maybe_unused]] void noteAllocation() noexcept
    {
        if (! counting)
            return;

        allocations.fetch_add (1, std::memory_order_relaxed);

        // An observer that allocates comes back into this function on the same thread and would
        // recurse without end, unless it lowers the flag with an UncountedRegion first.
        if (const auto observer = allocationObserver.load (std::memory_order_relaxed))
            observer();
    }

    // Runs before the real lock call, so the observer is told of a lock this call has not acquired
    // yet, and any wait for it comes after the count.
    [[maybe_unused]] void noteLock (const void* lock) noexcept
    {
        if (! counting)
            return;

        locks.fetch_add (1, std::memory_order_relaxed);

        if (const auto observer = lockObserver.load (std::memory_order_relaxed))
            observer (lock);
    }
} // namespace
} // namespace testsupport::audiothread

using testsupport::audiothread::noteAllocation;
using testsupport::audiothread::noteLock;

//==============================================================================
#if ! defined(TERVIX_SANITIZED_BUILD)

extern "C"
{
    // glibc's own entry points behind the public names. The replacements below need them, since a
    // call to malloc from here would come straight back to the replacement.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    // Each call counts as one, whether the block grows, shrinks, stays in place or starts from a
    // null pointer.
    void* realloc (void* pointer, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
}

// <new> declares the sized forms only with sized deallocation (clang leaves it off); they are
// replaced all the same.
#if ! defined(__cpp_sized_deallocation)
void operator delete (void*, std::size_t) noexcept;
void operator delete[] (void*, std::size_t) noexcept;
void operator delete (void*, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void*, std::size_t, std::align_val_t) noexcept;
#endif

namespace
{
// Asks __libc_malloc rather than malloc, so one plain new adds 1 to the counter and not 2.
void* allocate (std::size_t size)
{
    noteAllocation();

    // operator new must return a non-null pointer even for size 0, so 0 becomes 1 byte and a null
    // result can only mean failure.
    if (auto* memory = __libc_malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (auto* memory = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

// Does not go through allocate(), whose exception would end the program at this noexcept boundary;
// a failed request comes back as null.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

// Every form of delete ends in std::free, because the forms of new above take their memory from
// glibc's heap; size and alignment are not needed for that. free is not replaced here, so a
// release adds nothing to the counter.
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }
void operator delete (void* memory, const std::nothrow_t&) noexcept { std::free (memory); }
void operator delete[] (void* memory, const std::nothrow_t&) noexcept { std::free (memory); }

#endif

//==============================================================================
#if ! defined(TERVIX_SANITIZED_BUILD) || defined(TERVIX_ADDRESS_SANITIZER)

namespace
{
using MutexFunction = int (*) (pthread_mutex_t*);
using RwLockFunction = int (*) (pthread_rwlock_t*);

/** The replaced function's original, looked up at its first call (before main, so never while
    counting).
*/
template <typename Function>
Function original (Function& cached, const char* name) noexcept
{
    // RTLD_NEXT searches the objects after this one in the lookup order, so it finds the library's
    // function and not the replacement of the same name, which would call itself without end. The
    // cast is unchecked: name and Function have to match.
    if (cached == nullptr)
        cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));

    return cached;
}

MutexFunction realMutexLock = nullptr;
MutexFunction realMutexTryLock = nullptr;
RwLockFunction realReadLock = nullptr;
RwLockFunction realWriteLock = nullptr;
} // namespace

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        noteLock (mutex);
        return original (realMutexLock, "pthread_mutex_lock") (mutex);
    }

    // An attempt counts as a lock even if the mutex is busy and the call returns without it.
    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        noteLock (mutex);
        return original (realMutexTryLock, "pthread_mutex_trylock") (mutex);
    }

    // Shared locks count the same as exclusive ones, as a reader can be made to wait too.
    int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
    {
        noteLock (lock);
        return original (realReadLock, "pthread_rwlock_rdlock") (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
    {
        noteLock (lock);
        return original (realWriteLock, "pthread_rwlock_wrlock") (lock);
    }
}

#endif
