#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

/** The engine's recursive critical section. */
using CCriticalSection = std::recursive_mutex;

/** Enters a critical section when made and leaves it when destroyed (also when an exception leaves the
    scope). */
class CScopedLock
{
public:
    explicit CScopedLock(CCriticalSection& lock) : mLock(lock) { mLock.lock(); }
    ~CScopedLock() { mLock.unlock(); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

private:
    CCriticalSection& mLock;
};

/** Samples in every port buffer and the longest sub-block. */
constexpr int kBlockLength = 256;
/** The engine's tolerance for float equality, zero and an unchanged parameter. */
constexpr float kFloatTolerance = 1e-6f;
/** The unchanged test for the sample rate and the smoother's settle test. */
constexpr float kControlTolerance = 4e-5f;
/** Offset that keeps values circulating in feedback paths from decaying into denormals. */
constexpr float kAntiDenormal = 1e-8f;

/** Copies bytes from src to dest (regions must not overlap). Any thread. */
void BlockCopy(int bytes, void* dest, const void* src) noexcept;
/** Writes value into count floats from dest on. Any thread. */
void BlockFill(int count, float value, float* dest) noexcept;

/** |x| <= 1e-6. */
inline bool IsZero(float x) noexcept
{
    return x <= kFloatTolerance && x >= -kFloatTolerance;
}
/** |a - b| <= 1e-6. */
inline bool IsEqual(float a, float b) noexcept
{
    return IsZero(a - b);
}
/** x + 1e-8: what per-sample routines store so feedback values never become denormal. */
inline float AntiDenormal(float x) noexcept
{
    return x + kAntiDenormal;
}

/** 16-byte aligned heap memory, zeroed; null when it cannot be had or bytes <= 0. Not on the audio
    thread. */
void* AlignedAlloc(std::size_t bytes) noexcept;
/** Frees memory from AlignedAlloc; null is allowed. */
void AlignedFree(void* pointer) noexcept;

/** Copies n samples, with 0 in place of every infinite or NaN one; finite samples keep every bit. */
void BlockCopyFinite(int n, float* dest, const float* source) noexcept;
/** Replaces every infinite or NaN value among n by 0; true when there was one. */
bool ClearNonFinite(float* values, int n) noexcept;

/** Frees AlignedAlloc memory: the deleter of CAlignedArray. */
struct CAlignedFree
{
    void operator()(void* pointer) const noexcept { AlignedFree(pointer); }
};

/** An owned array from AlignedAlloc (16-byte aligned, zeroed, trivial types only). */
template <typename T> using CAlignedArray = std::unique_ptr<T[], CAlignedFree>;

/** A new CAlignedArray of count elements; empty when count <= 0 or memory cannot be had. Not on the
    audio thread. */
template <typename T> CAlignedArray<T> MakeAlignedArray(int count) noexcept
{
    static_assert(std::is_trivial<T>::value, "zeroed memory is a valid T only for trivial types");
    if (count <= 0)
        return nullptr;
    return CAlignedArray<T>(static_cast<T*>(AlignedAlloc(sizeof(T) * static_cast<std::size_t>(count))));
}

/** A new T, or empty when memory cannot be had: std::make_unique without the exception. Not on the
    audio thread. */
template <typename T, typename... Args, typename = std::enable_if_t<!std::is_array<T>::value>>
std::unique_ptr<T> MakeUniqueNoThrow(Args&&... args)
{
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

/** A new array of count default-initialised elements (as new T[count]: trivial ones hold no set value),
    or empty when memory cannot be had. Not on the audio thread. */
template <typename T, typename = std::enable_if_t<std::is_array<T>::value && std::extent<T>::value == 0>>
std::unique_ptr<T> MakeUniqueNoThrow(int count)
{
    using Element = std::remove_extent_t<T>;
    return std::unique_ptr<T>(new (std::nothrow) Element[static_cast<std::size_t>(count)]);
}
