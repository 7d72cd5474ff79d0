#include "support/engine/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool tArmed = false;
thread_local long tAllocations = 0;
thread_local long tFrees = 0;

void Free(void* p) noexcept
{
    if (tArmed && p != nullptr)
        ++tFrees;
    std::free(p);
}

void* Allocate(std::size_t size) noexcept
{
    if (tArmed)
        ++tAllocations;
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size)
{
    void* p = Allocate(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// aligned_alloc wants a size that is a multiple of the alignment.
void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept
{
    if (tArmed)
        ++tAllocations;
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = size == 0 ? align : (size + align - 1) / align * align;
    return std::aligned_alloc(align, rounded);
}

void* AllocateAlignedOrThrow(std::size_t size, std::align_val_t alignment)
{
    void* p = AllocateAligned(size, alignment);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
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

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    Free(p);
}
void operator delete[](void* p) noexcept
{
    Free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Free(p);
}

// The aligned forms, which the engine's aligned arrays use.
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateAlignedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    Free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    Free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    Free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    Free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Free(p);
}
