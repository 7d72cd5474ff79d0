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
