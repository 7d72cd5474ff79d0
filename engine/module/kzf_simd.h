#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Short vectors for the modules' sample loops (GCC and Clang vector extensions; SSE2 where the
// compiler would otherwise split a shuffle or conversion into single lanes). Every arithmetic
// operation is the scalar IEEE operation lane by lane, without contraction, so a loop over vectors
// gives exactly the numbers of the same loop over single samples. Any thread.

/** Four floats. */
using Float4 = float __attribute__((vector_size(16)));
/** Four 32-bit ints; also the result of comparing Float4s (all bits set where true). */
using Int4 = std::int32_t __attribute__((vector_size(16)));
/** Two doubles. */
using Double2 = double __attribute__((vector_size(16)));
/** Two floats (halves of a Float4). */
using Float2 = float __attribute__((vector_size(8)));
// Routines that take or return Float8 are always inlined into KZF_WIDE ones, so no call ever passes
// one in the registers whose use the warning is about.
#pragma GCC diagnostic ignored "-Wpsabi"

/** Eight floats and eight ints: only inside routines compiled for the wide vectors (KZF_WIDE). */
using Float8 = float __attribute__((vector_size(32)));
using Int8 = std::int32_t __attribute__((vector_size(32)));

/** Marks a routine compiled for AVX2, the processor's 256-bit vectors; call it only when
    UseWideVectors () says so. Routines it inlines (KZF_INLINE templates) are compiled for AVX2 too. */
#if defined(__x86_64__) && defined(__GNUC__)
#define KZF_HAVE_WIDE 1
#define KZF_WIDE [[gnu::target("avx2")]]
#else
#define KZF_HAVE_WIDE 0
#define KZF_WIDE
#endif
/** Forces inlining, so that a template used by a KZF_WIDE routine gets its instructions. */
#define KZF_INLINE [[gnu::always_inline]] inline

/** Whether the processor has the wide vectors (AVX2). */
bool ProcessorHasWideVectors() noexcept;
/** Whether the modules' sample loops use the wide vectors: where the processor has them, unless
    switched off. Either way the numbers are the same. Any thread; read once per sub-block. */
inline bool& WideVectorsSwitch() noexcept
{
    static bool on = ProcessorHasWideVectors();
    return on;
}
inline bool UseWideVectors() noexcept
{
    return WideVectorsSwitch();
}
/** Lets the loops use the wide vectors where the processor has them (the default), or keeps them to
    the 128-bit ones (tests comparing the two, benchmarks). Before processing, with no block running. */
inline void AllowWideVectors(bool allowed) noexcept
{
    WideVectorsSwitch() = allowed && ProcessorHasWideVectors();
}

/** V floats from p (any alignment), V a float vector type. */
template <typename V> KZF_INLINE V LoadV(const float* p) noexcept
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
/** V floats to p (any alignment). */
template <typename V> KZF_INLINE void StoreV(float* p, V v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}
/** The lane numbers 0, 1, ... as floats. */
template <typename V> KZF_INLINE V Lanes() noexcept
{
    V v;
    for (int i = 0; i < static_cast<int>(sizeof(V) / sizeof(float)); ++i)
        v[i] = static_cast<float>(i);
    return v;
}
/** Number of floats in V. */
template <typename V> constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(float));

/** Four floats from p (any alignment). */
inline Float4 Load4(const float* p) noexcept
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

/** Four floats to p (any alignment). */
inline void Store4(float* p, Float4 v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

/** Four ints to p (any alignment). */
inline void Store4(std::int32_t* p, Int4 v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

/** x in every lane. */
inline Float4 Splat4(float x) noexcept
{
    return Float4{x, x, x, x};
}

/** Lanes of a where mask is set, else of b. */
inline Float4 Select(Int4 mask, Float4 a, Float4 b) noexcept
{
    return (Float4)((mask & (Int4)a) | (~mask & (Int4)b)); // casts between vectors keep the bits
}

/** Lanes of x where mask is set, else +0. */
inline Float4 IfSet(Int4 mask, Float4 x) noexcept
{
    return (Float4)(mask & (Int4)x);
}
inline Float4 IfSet(Int4 mask, float x) noexcept
{
    return IfSet(mask, Splat4(x));
}

/** Each lane truncated toward zero to an int. A lane that is not a number or out of the int range gives
    some int (with SSE2 the lowest), never undefined behaviour. */
inline Int4 TruncateToInt(Float4 x) noexcept
{
#if defined(__SSE2__)
    return (Int4)_mm_cvttps_epi32((__m128)x);
#else
    const Int4 valid = (x > -2147483648.0f) & (x < 2147483648.0f); // false for NaN
    return __builtin_convertvector(IfSet(valid, x), Int4);
#endif
}

/** |x| per lane (the sign bit cleared, as std::fabs). */
inline Float4 Abs(Float4 x) noexcept
{
    return (Float4)((Int4)x & 0x7fffffff);
}
KZF_INLINE Float8 Abs(Float8 x) noexcept
{
    return (Float8)((Int8)x & 0x7fffffff);
}

/** Lanes of a where mask is set, else of b (eight lanes). */
KZF_INLINE Float8 Select(Int8 mask, Float8 a, Float8 b) noexcept
{
    return (Float8)((mask & (Int8)a) | (~mask & (Int8)b));
}

/** Lanes 0 and 1, and lanes 2 and 3, as doubles. */
inline Double2 LowToDouble(Float4 x) noexcept
{
#if defined(__SSE2__)
    return (Double2)_mm_cvtps_pd((__m128)x);
#else
    return __builtin_convertvector(__builtin_shufflevector(x, x, 0, 1), Double2);
#endif
}
inline Double2 HighToDouble(Float4 x) noexcept
{
#if defined(__SSE2__)
    return (Double2)_mm_cvtps_pd(_mm_movehl_ps((__m128)x, (__m128)x));
#else
    return __builtin_convertvector(__builtin_shufflevector(x, x, 2, 3), Double2);
#endif
}

/** Two pairs of doubles rounded to floats: {low, high}. */
inline Float4 ToFloat4(Double2 low, Double2 high) noexcept
{
#if defined(__SSE2__)
    return (Float4)_mm_movelh_ps(_mm_cvtpd_ps((__m128d)low), _mm_cvtpd_ps((__m128d)high));
#else
    const Float2 a = __builtin_convertvector(low, Float2);
    const Float2 b = __builtin_convertvector(high, Float2);
    return __builtin_shufflevector(a, b, 0, 1, 2, 3);
#endif
}

/** Rows a, b, c, d become columns: a = {a0, b0, c0, d0}, b = {a1, b1, c1, d1}, and so on. */
inline void Transpose(Float4& a, Float4& b, Float4& c, Float4& d) noexcept
{
#if defined(__SSE2__)
    __m128 ra = (__m128)a, rb = (__m128)b, rc = (__m128)c, rd = (__m128)d;
    _MM_TRANSPOSE4_PS(ra, rb, rc, rd);
    a = (Float4)ra;
    b = (Float4)rb;
    c = (Float4)rc;
    d = (Float4)rd;
#else
    const Float4 ab01 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Float4 ab23 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Float4 cd01 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Float4 cd23 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7);
#endif
}
