#include "engine/flow/kzf_helpers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

void BlockCopy(int bytes, void* dest, const void* src) noexcept
{
    if (bytes <= 0)
        return;
    std::memcpy(dest, src, static_cast<std::size_t>(bytes));
}

void BlockFill(int count, float value, float* dest) noexcept
{
    int i = 0;
    for (; i + 16 <= count; i += 16)
        for (int k = 0; k < 16; ++k)
            dest[i + k] = value;
    for (; i < count; ++i)
        dest[i] = value;
}

void* AlignedAlloc(std::size_t bytes) noexcept
{
    if (bytes == 0)
        return nullptr;
    const std::size_t rounded = (bytes + 15) & ~static_cast<std::size_t>(15);
    // Aligned operator new rather than aligned_alloc, so the heap-counting tests see it.
    void* p = ::operator new (rounded, std::align_val_t{16}, std::nothrow);
    if (p != nullptr)
        std::memset(p, 0, rounded);
    return p;
}

void AlignedFree(void* pointer) noexcept
{
    ::operator delete (pointer, std::align_val_t{16});
}

namespace
{
// Exponent bits all set: infinite or NaN. Tested on the bits, so no floating-point exception and no
// dependence on the compiler's treatment of NaN.
inline bool IsNonFiniteBits(float value) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7f800000u) == 0x7f800000u;
}
} // namespace

void BlockCopyFinite(int n, float* dest, const float* source) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float x = source[i];
        dest[i] = IsNonFiniteBits(x) ? 0.0f : x;
    }
}

bool ClearNonFinite(float* values, int n) noexcept
{
    bool found = false;
    for (int i = 0; i < n; ++i)
        if (IsNonFiniteBits(values[i]))
        {
            values[i] = 0.0f;
            found = true;
        }
    return found;
}
