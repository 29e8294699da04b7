// The float-to-integer step of 16- and 24-bit output, on its own: the rounding and the
// range of each format worked out by hand, and the dither's distribution against the
// triangle it must follow.
#include "SampleQuantiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{
using marovane::render::SampleQuantiser;

constexpr double step24 = 1.0 / 8388608.0;   // 2^-23

struct RoundingCase
{
    const char* label;
    float sample;
    int32_t expected;
    bool clipped;
};

// 24 bits: the nearest of 2^24 steps, halves rounded up; -1 is the lowest value, +1 one
// step past the highest.
const RoundingCase rounding24[] = {
    { "zero", 0.0f, 0, false },
    { "half", 0.5f, 4194304, false },
    { "minus full scale fits", -1.0f, -8388608, false },
    { "plus full scale is one step too far", 1.0f, 8388607, true },
    { "highest step", (float) (8388607 * step24), 8388607, false },
    { "a quarter step rounds down", (float) (3.25 * step24), 3, false },
    { "half a step rounds up", (float) (2.5 * step24), 3, false },
    { "negative half a step rounds up", (float) (-2.5 * step24), -2, false },
    { "just under half a step below", (float) (-2.75 * step24), -3, false },
    { "beyond full scale", 1.5f, 8388607, true },
    { "beyond minus full scale", -1.5f, -8388608, true },
    { "huge", 1.0e30f, 8388607, true },
    { "huge negative", -std::numeric_limits<float>::max(), -8388608, true },
    { "infinity", std::numeric_limits<float>::infinity(), 0, false },
    { "not a number", std::numeric_limits<float>::quiet_NaN(), 0, false },
};

TEST (SampleQuantiser, TwentyFourBitsRoundToTheNearestStepAndHoldAtTheEnds)
{
    for (const auto& c : rounding24)
    {
        SCOPED_TRACE (c.label);
        SampleQuantiser quantiser (24, 1234);
        EXPECT_EQ (quantiser.quantise (c.sample), c.expected);
        EXPECT_EQ (quantiser.getClippedSamples(), c.clipped ? 1 : 0);
    }
}

TEST (SampleQuantiser, TwentyFourBitsDoNotDependOnTheSeed)
{
    SampleQuantiser a (24, 1), b (24, 987654321);
    for (int i = -1000; i <= 1000; ++i)
    {
        const float x = (float) i * 0.000937f;
        ASSERT_EQ (a.quantise (x), b.quantise (x)) << x;
    }
}

/** Counts of each output over many calls on one sample. */
std::map<int32_t, int> histogram (float sample, uint32_t seed, int calls)
{
    SampleQuantiser quantiser (16, seed);
    std::map<int32_t, int> counts;
    for (int i = 0; i < calls; ++i)
        ++counts[quantiser.quantise (sample)];
    return counts;
}

// TPDF dither d in (-1, 1) step with density 1 - |d|, then the nearest step. On a sample
// that lies on step k, k + 1 comes out when d >= 1/2: probability (1/2)^2 / 2 = 1/8; the
// same for k - 1; k the other 3/4. Half-way between k and k + 1 the two come out equally
// often and nothing else can. A quarter past k: k + 1 when d >= 1/4, (3/4)^2 / 2 = 9/32;
// k - 1 when d < -3/4, (1/4)^2 / 2 = 1/32; k the other 22/32.
struct DitherCase
{
    const char* label;
    double stepsAboveZero;
    std::map<int32_t, double> expected;   // probability of each output
};

const DitherCase ditherCases[] = {
    { "on a step", 0.0, { { -1, 1.0 / 8 }, { 0, 3.0 / 4 }, { 1, 1.0 / 8 } } },
    { "on a negative step", -300.0, { { -301, 1.0 / 8 }, { -300, 3.0 / 4 }, { -299, 1.0 / 8 } } },
    { "half-way", 7.5, { { 7, 0.5 }, { 8, 0.5 } } },
    { "a quarter past", 20.25, { { 19, 1.0 / 32 }, { 20, 22.0 / 32 }, { 21, 9.0 / 32 } } },
};

TEST (SampleQuantiser, SixteenBitDitherFollowsTheTriangle)
{
    constexpr int calls = 200000;
    for (const auto& c : ditherCases)
    {
        SCOPED_TRACE (c.label);
        const auto counts = histogram ((float) (c.stepsAboveZero / 32768.0), 42, calls);
        for (const auto& [value, count] : counts)
            EXPECT_EQ (c.expected.count (value), 1u) << value << " came out " << count << " times";
        for (const auto& [value, probability] : c.expected)
        {
            const double share = counts.count (value) != 0 ? (double) counts.at (value) / calls : 0.0;
            // Five standard deviations of a share of 200000 draws is at most 0.0056.
            EXPECT_NEAR (share, probability, 0.006) << value;
        }
    }
}

TEST (SampleQuantiser, SixteenBitDitherRepeatsWithItsSeedOnly)
{
    SampleQuantiser first (16, 77), again (16, 77), other (16, 78);
    int differences = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const float x = 0.3f * std::sin ((float) i * 0.01f);
        const auto a = first.quantise (x);
        ASSERT_EQ (a, again.quantise (x)) << i;
        differences += a != other.quantise (x) ? 1 : 0;
    }
    // Two independent dithers agree on a sample at most about 6 times in 10 (both 0 on a
    // step: 9/16, both +1 or both -1: 1/64 each), so about half of these differ.
    EXPECT_GT (differences, 300);
}

TEST (SampleQuantiser, SixteenBitsHoldAtTheEndsAndCountEverySampleHeld)
{
    // Far enough past full scale that no dither brings a sample back into range.
    SampleQuantiser quantiser (16, 5);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ (quantiser.quantise (1.2f), 32767);
        ASSERT_EQ (quantiser.quantise (-1.2f), -32768);
    }
    EXPECT_EQ (quantiser.getClippedSamples(), 200);

    // +1 is 32768 steps: held unless the dither pulls it below 32767.5 (d < -1/2, 1/8 of
    // the time). Held or not, it never wraps to a negative value.
    SampleQuantiser atFullScale (16, 6);
    for (int i = 0; i < 8000; ++i)
        ASSERT_GE (atFullScale.quantise (1.0f), 32767);
    EXPECT_NEAR ((double) atFullScale.getClippedSamples() / 8000.0, 7.0 / 8.0, 0.03);
}
} // namespace
