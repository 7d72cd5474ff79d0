#include "support/engine/allocation_counter.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVANE_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVANE_SANITIZER_HEAP 1
#endif
#endif

#ifdef QUORVANE_SANITIZER_HEAP
// From the sanitizers' allocator interface, which GCC's runtimes export without the header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace
{
thread_local bool tArmed = false;
thread_local long tAllocations = 0;
thread_local long tFrees = 0;

void CountAllocation() noexcept
{
    if (tArmed)
        ++tAllocations;
}

void CountFree(const volatile void* p) noexcept
{
    if (tArmed && p != nullptr)
        ++tFrees;
}
} // namespace

Armed::Armed()
{
    tAllocations = 0;
    tFrees = 0;
    tArmed = true;
}

Armed::~Armed()
{
    tArmed = false;
}

long Armed::Count()
{
    return tAllocations;
}

long Armed::Frees()
{
    return tFrees;
}

#ifdef QUORVANE_SANITIZER_HEAP

// A sanitizer owns malloc and operator new; its hooks see every allocation and free made through them.
namespace
{
void OnAllocation(const volatile void*, std::size_t) noexcept
{
    CountAllocation();
}

struct InstallHooks
{
    InstallHooks() { __sanitizer_install_malloc_and_free_hooks(&OnAllocation, &CountFree); }
} gInstallHooks;
} // namespace

#else

// The C allocator itself is replaced, so that every path to the heap is counted: operator new and
// delete (aligned or not, which the C++ library takes from malloc, aligned_alloc and free), and the
// C calls that JUCE's HeapBlock and MemoryBlock make, in this program and in any library it loads.
extern "C"
{
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* p, std::size_t size) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
void* __libc_valloc(std::size_t size) noexcept;
void* __libc_pvalloc(std::size_t size) noexcept;
void __libc_free(void* p) noexcept;

void* malloc(std::size_t size) noexcept
{
    CountAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    CountAllocation();
    return __libc_calloc(count, size);
}

// Growing or shrinking a block counts as a new one and a free of the old.
void* realloc(void* p, std::size_t size) noexcept
{
    if (size != 0 || p == nullptr)
        CountAllocation();
    CountFree(p);
    return __libc_realloc(p, size);
}

void free(void* p) noexcept
{
    CountFree(p);
    __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    CountAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    CountAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;
    CountAllocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(std::size_t size) noexcept
{
    CountAllocation();
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size) noexcept
{
    CountAllocation();
    return __libc_pvalloc(size);
}
}

#endif
