#pragma once

// tanh of a run of floats, several at a time, giving each float exactly what std::tanh gives.
//
// The saturator and the output curve take one tanh per channel and sample: a libm call each,
// the largest single cost of an engaged block. The C library of our Linux builds (glibc
// before 2.41) computes tanhf in plain float arithmetic, no fused multiply-add, no table:
// expm1f of 2|x| (or -2|x|) reduced by a multiple of ln 2, a degree-5 polynomial, then
// 1 - 2/(t+2) or -t/(t+2). Below, the same operations in the same order run on every lane
// of a vector at once, each lane taking the branch its own argument takes, so every result
// is the very bit pattern the library returns, under the rounding and denormal modes the
// caller runs with (the tests compare them over the float range). Eight lanes where the CPU
// has AVX2, four (SSE2) otherwise; no fused multiply-add is ever enabled. Anywhere else
// (another C library, another CPU, another compiler) the run is simply std::tanh.

#include "CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__GLIBC__) \
    && __GLIBC__ == 2 && __GLIBC_MINOR__ < 41
    #define MAROVANE_TANH_IN_LANES 1
#else
    #define MAROVANE_TANH_IN_LANES 0
#endif

namespace marovane
{
#if MAROVANE_TANH_IN_LANES
// Vectors wider than the default ABI's only ever live inside the always-inlined helpers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
namespace tanhLanes
{
/** One vector of Lanes floats, its lane masks and integers. */
template <int Lanes>
struct Vectors
{
    typedef float Float __attribute__ ((vector_size (4 * Lanes)));
    typedef int32_t Int __attribute__ ((vector_size (4 * Lanes)));
    typedef uint32_t Bits __attribute__ ((vector_size (4 * Lanes)));   // wrapping arithmetic on bit patterns
};

template <typename V, typename Scalar>
[[gnu::always_inline]] inline V splat (Scalar s) noexcept
{
    V v;
    for (size_t i = 0; i < sizeof (V) / sizeof (Scalar); ++i)
        v[i] = s;
    return v;
}

template <typename To, typename From>
[[gnu::always_inline]] inline To bitsOf (From v) noexcept
{
    To t;
    std::memcpy (&t, &v, sizeof t);
    return t;
}

/** The unsigned lanes of the same width as F: bit patterns add and shift with wrapping. */
template <typename F>
using BitsOf = typename Vectors<(int) (sizeof (F) / sizeof (float))>::Bits;

/** Multiplies each float by 2^k by adding k to its exponent field, as the library does. The
    arithmetic is on unsigned lanes: a lane whose result is not selected may hold anything. */
template <typename F, typename I>
[[gnu::always_inline]] inline F scaledByPowerOfTwo (F y, I k) noexcept
{
    using U = BitsOf<F>;
    return bitsOf<F> (bitsOf<U> (y) + (bitsOf<U> (k) << 23));
}

/**
    expm1f of the arguments tanhf hands it: 2|x| in [2, 44) or -2|x| in (-2, -2^-54].
    There the reduction multiple k is 0, -1, -2 or -3 for the negative ones and 3 to 63 for
    the positive ones; the library's branch for k = 1 and its overflow and -1 limits are
    never taken, so they are left out. With onlyNegative every lane holds a negative one
    (tanh of |x| < 1): the branches for k > 1 are then not computed at all.
*/
template <typename F, typename I, bool onlyNegative>
[[gnu::always_inline]] inline F expm1OfTanhArgument (F x) noexcept
{
    const I bits = bitsOf<I> (x);
    const I magnitude = bits & 0x7fffffff;
    const I negative = bits >> 31;   // all ones in a negative lane

    const float ln2Hi = 6.9313812256e-01f, ln2Lo = 9.0580006145e-06f, invLn2 = 1.4426950216e+00f;

    // Argument reduction: x = k ln2 + r, r kept as hi - lo with its rounding error c.
    const I reduced = magnitude > 0x3eb17218;                     // |x| > ln2 / 2
    const I nearLn2 = reduced & (magnitude < 0x3f851592);         // and < 1.5 ln2: only negative x here, k = -1
    const F roundingHalf = onlyNegative ? splat<F> (-0.5f) : (negative ? splat<F> (-0.5f) : splat<F> (0.5f));
    const I kFar = __builtin_convertvector (invLn2 * x + roundingHalf, I);
    const F tFar = __builtin_convertvector (kFar, F);
    const F hi = nearLn2 ? x + ln2Hi : x - tFar * ln2Hi;
    const F lo = nearLn2 ? splat<F> (-ln2Lo) : tFar * ln2Lo;
    const I k = reduced ? (nearLn2 ? splat<I> (-1) : kFar) : splat<I> (0);
    const F r = hi - lo;
    const F c = (hi - r) - lo;
    const F y = reduced ? r : x;

    // The polynomial on the reduced argument.
    const F hfx = 0.5f * y;
    const F hxs = y * hfx;
    const F r1 = 1.0f + hxs * (-3.3333335072e-02f + hxs * (1.5873016091e-03f + hxs * (-7.9365076090e-05f
                 + hxs * (4.0082177293e-06f + hxs * -2.0109921195e-07f))));
    const F t = 3.0f - r1 * hfx;
    const F e = hxs * ((r1 - t) / (6.0f - y * t));

    const F whenUnreduced = y - (y * e - hxs);
    const F ek = (y * (e - c) - c) - hxs;
    const F whenMinusOne = 0.5f * (y - ek) - 0.5f;
    // k <= -2 or k > 56: scale 1 + expm1, then take the 1 away.
    const F whenFar = scaledByPowerOfTwo (1.0f - (ek - y), k) - 1.0f;

    F result = k == -1 ? whenMinusOne : whenFar;
    if constexpr (! onlyNegative)
    {
        // 2 <= k < 23: 1 - 2^-k, exactly, before scaling; 23 <= k <= 56: 2^-k.
        const F powerOfMinusK = bitsOf<F> ((0x7fu - bitsOf<BitsOf<F>> (k)) << 23);
        const F whenModerate = scaledByPowerOfTwo ((1.0f - powerOfMinusK) - (ek - y), k);
        const F whenLarge = scaledByPowerOfTwo ((y - (ek + powerOfMinusK)) + 1.0f, k);
        result = (k > 1) & (k < 23) ? whenModerate : result;
        result = (k > 22) & (k < 57) ? whenLarge : result;
    }
    result = reduced ? result : whenUnreduced;
    // Below 2^-25 the library returns the argument itself.
    return magnitude > 0x32ffffff ? result : x;
}

/** tanh of each lane; with belowOne every lane's magnitude is below 1, and the branches of
    the larger arguments are left out (each lane's result is the same either way). */
template <typename F, typename I, bool belowOne>
[[gnu::always_inline]] inline F tanhOfLanes (F x) noexcept
{
    const I bits = bitsOf<I> (x);
    const I magnitude = bits & 0x7fffffff;
    const I sign = bits & (int32_t) 0x80000000u;
    const F ax = bitsOf<F> (magnitude);

    F z;
    if constexpr (belowOne)
    {
        const F t = expm1OfTanhArgument<F, I, true> (ax * -2.0f);
        z = -t / (t + 2.0f);
    }
    else
    {
        const I atLeastOne = magnitude > 0x3f7fffff;
        // From 22 on the result is 1 whatever expm1 gives, so those lanes reduce 22 instead
        // (no lane then holds an argument whose reduction leaves the int range).
        const F reducible = magnitude > 0x41afffff ? splat<F> (22.0f) : ax;
        const F t = expm1OfTanhArgument<F, I, false> (atLeastOne ? reducible + reducible : reducible * -2.0f);
        // 1 - 2/(t+2) from |x| >= 1, -t/(t+2) below.
        const F quotient = (atLeastOne ? splat<F> (2.0f) : -t) / (t + 2.0f);
        z = atLeastOne ? 1.0f - quotient : quotient;
        z = magnitude > 0x41afffff ? splat<F> (1.0f) - splat<F> (1.0e-30f) : z;   // |x| >= 22
    }
    z = bitsOf<F> (bitsOf<I> (z) ^ sign);
    // Below 2^-55: x (1 + x).
    return magnitude > 0x23ffffff ? z : (1.0f + x) * x;
}

template <int Lanes, bool belowOne>
[[gnu::always_inline]] inline void tanhInPlaceAt (float* at) noexcept
{
    using F = typename Vectors<Lanes>::Float;
    using I = typename Vectors<Lanes>::Int;
    F x;
    std::memcpy (&x, at, sizeof x);
    const F z = tanhOfLanes<F, I, belowOne> (x);
    std::memcpy (at, &z, sizeof z);
}

/** The largest magnitude among the n floats, as a bit pattern: above 0x7f7fffff one is
    infinite or NaN, below 0x3f800000 all are below 1. */
inline uint32_t largestMagnitudeBits (const float* data, int n) noexcept
{
    uint32_t largest = 0;
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, data + i, sizeof bits);
        largest = std::max (largest, bits & 0x7fffffffu);
    }
    return largest;
}

constexpr uint32_t largestFiniteBits = 0x7f7fffffu, oneBits = 0x3f800000u;

/** tanh of a run of finite floats in place (all below 1 in magnitude with belowOne), two
    vectors per step so the two long dependency chains overlap. */
template <int Lanes, bool belowOne>
[[gnu::always_inline]] inline void tanhRun (float* data, int n) noexcept
{
    int i = 0;
    for (; i + 2 * Lanes <= n; i += 2 * Lanes)
    {
        tanhInPlaceAt<Lanes, belowOne> (data + i);
        tanhInPlaceAt<Lanes, belowOne> (data + i + Lanes);
    }
    for (; i + Lanes <= n; i += Lanes)
        tanhInPlaceAt<Lanes, belowOne> (data + i);
    if (const int left = n - i; left > 0)
    {
        float rest[(size_t) Lanes] = {};   // zeros: below 1 too
        std::copy (data + i, data + n, rest);
        tanhInPlaceAt<Lanes, belowOne> (rest);
        std::copy (rest, rest + left, data + i);
    }
}

[[gnu::target ("avx2")]] inline void tanhRunAvx2 (float* data, int n) noexcept { tanhRun<8, false> (data, n); }
inline void tanhRunSse2 (float* data, int n) noexcept { tanhRun<4, false> (data, n); }
/** For runs whose every float is below 1 in magnitude (the output curve's always are). */
[[gnu::target ("avx2")]] inline void tanhRunBelowOneAvx2 (float* data, int n) noexcept { tanhRun<8, true> (data, n); }
inline void tanhRunBelowOneSse2 (float* data, int n) noexcept { tanhRun<4, true> (data, n); }

using marovane::cpuHasAvx2;
} // namespace tanhLanes
#pragma GCC diagnostic pop
#endif

/** True when all n floats have the bit pattern of the first (+0 and -0 stay apart). */
inline bool allSameBits (const float* data, int n) noexcept
{
    uint32_t first = 0, differing = 0;
    if (n > 0)
        std::memcpy (&first, data, sizeof first);
    for (int i = 1; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, data + i, sizeof bits);
        differing |= bits ^ first;
    }
    return differing == 0;
}

/** Replaces each of the n floats by its tanh, bit for bit what std::tanh returns. */
inline void tanhInPlace (float* data, int n) noexcept
{
    // Silence and settled signals hand over a run of one value: one call does for all.
    if (n > 1 && data[0] == data[1] && allSameBits (data, n))
    {
        std::fill (data, data + n, std::tanh (data[0]));
        return;
    }
#if MAROVANE_TANH_IN_LANES
    using namespace tanhLanes;
    const uint32_t largest = largestMagnitudeBits (data, n);
    if (largest > largestFiniteBits)   // the lanes take finite floats; the engine's signal always is
        for (int i = 0; i < n; ++i)
            data[i] = std::tanh (data[i]);
    else if (largest < oneBits)
        cpuHasAvx2 ? tanhRunBelowOneAvx2 (data, n) : tanhRunBelowOneSse2 (data, n);
    else
        cpuHasAvx2 ? tanhRunAvx2 (data, n) : tanhRunSse2 (data, n);
#else
    for (int i = 0; i < n; ++i)
        data[i] = std::tanh (data[i]);
#endif
}
} // namespace marovane
