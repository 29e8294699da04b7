// tanh of a run, in lanes, must return for every float exactly the bits std::tanh returns:
// under the default floating-point modes and with denormals flushed, as the audio thread
// runs, through every branch of the library's algorithm and every length of run.
#include "engine/RunOfTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>
#include <xmmintrin.h>
#include <pmmintrin.h>

namespace
{
uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

float floatOf (uint32_t b)
{
    float x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

using RunOfTanh = std::function<void (float*, int)>;

struct RunUnderTest
{
    const char* name;
    RunOfTanh run;
    bool takesNotFinite;   // the lane widths are handed finite runs only
    bool belowOneOnly = false;   // and these runs only floats below 1 in magnitude
};

/** The runs under test: the dispatching one, and each lane width this CPU can run. */
std::vector<RunUnderTest> runsUnderTest()
{
    std::vector<RunUnderTest> runs { { "dispatched", marovane::tanhInPlace, true } };
#if MAROVANE_TANH_IN_LANES
    using namespace marovane::tanhLanes;
    runs.push_back ({ "four lanes", tanhRunSse2, false });
    runs.push_back ({ "four lanes below one", tanhRunBelowOneSse2, false, true });
    if (cpuHasAvx2)
    {
        runs.push_back ({ "eight lanes", tanhRunAvx2, false });
        runs.push_back ({ "eight lanes below one", tanhRunBelowOneAvx2, false, true });
    }
#endif
    return runs;
}

std::vector<float> argumentsFor (const RunUnderTest& run, const std::vector<float>& arguments)
{
    std::vector<float> taken;
    for (const float x : arguments)
        if ((run.takesNotFinite || std::isfinite (x)) && (! run.belowOneOnly || std::abs (x) < 1.0f))
            taken.push_back (x);
    return taken;
}

/** Counts the floats whose tanh differs from std::tanh in any bit (any NaN matches any NaN). */
int mismatches (const RunOfTanh& run, const std::vector<float>& arguments, int reportAtMost = 5)
{
    std::vector<float> values (arguments);
    run (values.data(), (int) values.size());
    int count = 0;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const float expected = std::tanh (arguments[i]);
        const bool same = bitsOf (values[i]) == bitsOf (expected) || (std::isnan (values[i]) && std::isnan (expected));
        if (! same && count++ < reportAtMost)
            ADD_FAILURE() << std::hex << "tanh of 0x" << bitsOf (arguments[i]) << ": 0x" << bitsOf (values[i])
                          << ", std::tanh gives 0x" << bitsOf (expected);
    }
    return count;
}

/** Runs `body` with denormals flushed to zero and treated as zero, then restores the modes. */
void withDenormalsFlushed (const std::function<void()>& body)
{
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr (saved | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON);
    body();
    _mm_setcsr (saved);
}

/** Every branch edge of tanhf and of the expm1f it calls (at 2|x|), a float either side,
    both signs: the denormal and tiny limits, the reduction's ln 2 bounds, the multiples k
    where its scaling changes (22.5 and 56.5 ln 2), 1, 22, the largest float, infinity, NaN. */
std::vector<float> branchEdges()
{
    const float ln2 = 0.693147182f, inf = std::numeric_limits<float>::infinity();
    const float edges[] = { 0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                            std::ldexp (1.0f, -55), std::ldexp (1.0f, -26), ln2 / 4.0f, 0.75f * ln2, 1.0f,
                            13.5f * ln2, 11.25f * ln2, 28.25f * ln2, 22.0f, std::numeric_limits<float>::max(),
                            inf, std::numeric_limits<float>::quiet_NaN() };
    std::vector<float> values;
    for (const float edge : edges)
        for (const float sign : { 1.0f, -1.0f })
            for (const float neighbour : { std::nextafter (edge, -inf), edge, std::nextafter (edge, inf) })
                values.push_back (sign * neighbour);
    return values;
}
} // namespace

TEST (RunOfTanh, MatchesStdTanhBitForBitAcrossTheFloatRange)
{
    // Every 251st bit pattern: all exponents, both signs, infinities and NaNs among them.
    std::vector<float> sweep;
    for (uint64_t b = 0; b <= 0xffffffffull; b += 251)
        sweep.push_back (floatOf ((uint32_t) b));

    for (const auto& run : runsUnderTest())
    {
        SCOPED_TRACE (run.name);
        const auto arguments = argumentsFor (run, sweep);
        EXPECT_EQ (mismatches (run.run, arguments), 0);
        withDenormalsFlushed ([&] { EXPECT_EQ (mismatches (run.run, arguments), 0); });
    }
}

TEST (RunOfTanh, MatchesStdTanhAtEveryBranchEdgeAndInEveryRunLength)
{
    for (const auto& run : runsUnderTest())
    {
        SCOPED_TRACE (run.name);
        const auto edges = argumentsFor (run, branchEdges());
        // Each edge at each lane position and each tail length: runs of 1 to 19 from every offset.
        for (size_t offset = 0; offset < edges.size(); ++offset)
            for (size_t length = 1; length <= 19 && offset + length <= edges.size(); ++length)
                ASSERT_EQ (mismatches (run.run, std::vector<float> (edges.begin() + (long) offset,
                                                                edges.begin() + (long) (offset + length))), 0);
        withDenormalsFlushed ([&] { EXPECT_EQ (mismatches (run.run, edges), 0); });
    }
}

TEST (RunOfTanh, ARunOfOneValueGivesItsTanhEverywhereAndKeepsTheSignOfZero)
{
    for (const float value : { 0.0f, -0.0f, 0.25f, -3.0f, 1.0e-40f, std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (value);
        EXPECT_EQ (mismatches (marovane::tanhInPlace, std::vector<float> (256, value)), 0);
        withDenormalsFlushed ([&] { EXPECT_EQ (mismatches (marovane::tanhInPlace, std::vector<float> (37, value)), 0); });
    }
    // One differing value at the very end of an otherwise steady run is not lost.
    std::vector<float> almostSteady (256, 0.5f);
    almostSteady.back() = 0.75f;
    EXPECT_EQ (mismatches (marovane::tanhInPlace, almostSteady), 0);
}
