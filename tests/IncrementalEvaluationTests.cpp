// The step-by-step division and the remembered libm result must give exactly what the
// direct computation gives, whatever the counter and the argument do.
#include "engine/IncrementalEvaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

TEST (SteppedDivision, MatchesTheDivisionThroughStepsWrapsJumpsAndNewDivisors)
{
    std::mt19937 random (7);
    SteppedDivision stepped;
    int n = 0, d = 7;
    for (int i = 0; i < 200000; ++i)
    {
        const int roll = (int) (random() % 1000);
        if (roll == 0)
            d = 1 + (int) (random() % 5000);                 // a new tempo or length
        else if (roll == 1)
            n = (int) (random() % 100000);                   // a jump
        else if (roll == 2)
            n = 0;                                           // a wrap
        else if (roll != 3)                                  // (3: the same position again)
            ++n;

        stepped.follow (n, d);
        ASSERT_EQ (stepped.quotient, n / d) << "n " << n << " d " << d;
        ASSERT_EQ (stepped.remainder, n % d) << "n " << n << " d " << d;
    }
}

TEST (SteppedDivision, ByOneTheQuotientStepsEverySample)
{
    // Every step wraps the remainder at once: the quotient is the counter itself.
    SteppedDivision stepped;
    for (int n = 0; n < 3000; ++n)
    {
        stepped.follow (n, 1);
        ASSERT_EQ (stepped.quotient, n);
        ASSERT_EQ (stepped.remainder, 0);
    }
}

TEST (LastResult, ReturnsTheFunctionValueBitForBitAndTellsSignedZerosApart)
{
    LastResult last;
    int calls = 0;
    const auto curve = [&calls] (float v) { ++calls; return std::tanh (v); };
    const auto bits = [] (float v) { uint32_t b; std::memcpy (&b, &v, sizeof b); return b; };

    for (const float x : { 0.0f, -0.0f, -0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0e-30f, -3.0f })
        ASSERT_EQ (bits (last.of (x, curve)), bits (std::tanh (x))) << x;

    EXPECT_EQ (calls, 6) << "repeats of the same argument are remembered, everything else computed";
}

TEST (ResultsByIndex, ComputesEachIndexOnceForTheSameSettingsAndAfreshWhenTheyChange)
{
    ResultsByIndex results;
    uint64_t settings = 3;
    int calls = 0;
    const auto sweep = [&calls, &settings] (int n) { ++calls; return n * 7 + (int) settings; };

    // Before it is prepared (and before any settings), everything is computed.
    EXPECT_EQ (results.of (5, sweep), 5 * 7 + 3);
    EXPECT_EQ (calls, 1);

    results.prepare (100);
    results.keepFor (settings);
    struct Step { int index; uint64_t settings; bool computed; };
    const Step steps[] = {
        { 10, 3, true },  { 10, 3, false }, { 99, 3, true },  { 99, 3, false },
        { 10, 4, true },  { 99, 4, true },  { 10, 4, false }, // new settings: fresh results
        { 10, 3, true },                                      // and back: not the old ones kept
        { 100, 3, true }, { 100, 3, true }, { -1, 3, true },  // beyond the prepared size
    };
    for (const auto& step : steps)
    {
        settings = step.settings;
        results.keepFor (settings);
        const int before = calls;
        EXPECT_EQ (results.of (step.index, sweep), step.index * 7 + (int) settings) << step.index;
        EXPECT_EQ (calls - before, step.computed ? 1 : 0) << "index " << step.index << " settings " << step.settings;
    }
}
