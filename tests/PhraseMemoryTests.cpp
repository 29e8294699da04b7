// The phrase memory's readers, on memory contents written directly by the test.
#include "ProcessorTestHelpers.h"
#include "engine/ProcessorProbe.h"

#include <gtest/gtest.h>

using namespace marovane::test;

namespace
{
/** Writes `value (delay)` into both channels for delays 0..count-1 behind the write position. */
void fillByDelay (Processor& p, int count, const std::function<float (int)>& value)
{
    const int length = inside (p).phraseMemory().getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
        for (int d = 0; d < count; ++d)
            inside (p).phraseMemory().setSample (ch, marovane::ringIndex (inside (p).memoryWritePos() - d, length), value (d));
}
} // namespace

/** The readers of each engine. */
class PhraseMemoryOf : public testing::TestWithParam<Engine> {};

INSTANTIATE_TEST_SUITE_P (PhraseMemory, PhraseMemoryOf, bothEngines(), engineName);

TEST_P (PhraseMemoryOf, ReadersAreSilentBeforePrepare)
{
    MarovaneAudioProcessor p;
    const EngineProbe probe { p, GetParam() };
    EXPECT_EQ (probe.readMemory (0, 10), 0.0f);
    EXPECT_EQ (probe.readMemorySmooth (1, 1000, 7, 64), 0.0f);
    EXPECT_EQ (probe.nearestMemoryZeroCrossing (0, 1000, 176), 824);
    EXPECT_EQ (probe.nearestMemoryZeroCrossing (0, 100, 176), 2);
}

TEST_P (PhraseMemoryOf, DelayZeroIsTheSampleJustWrittenAndChannelsAreClamped)
{
    auto p = makePrepared (44100.0, 512, GetParam());
    const EngineProbe probe { *p, GetParam() };
    process (*p, 300, 300, [] (int i, int ch) { return (float) (i + 1000 * ch) * 1.0e-4f; });
    // After the block the write position has moved on: delay 1 is the newest sample.
    EXPECT_FLOAT_EQ (probe.readMemory (0, 1), 299 * 1.0e-4f);
    EXPECT_FLOAT_EQ (probe.readMemory (1, 1), 1299 * 1.0e-4f);
    EXPECT_EQ (probe.readMemory (-3, 5), probe.readMemory (0, 5));
    EXPECT_EQ (probe.readMemory (5, 5), probe.readMemory (1, 5));
    // Delays wrap around the ring, whatever their size.
    const int length = inside (*p).phraseMemory().getNumSamples();
    EXPECT_EQ (probe.readMemory (0, 7 + length), probe.readMemory (0, 7));
    EXPECT_EQ (probe.readMemory (0, 7 - length), probe.readMemory (0, 7));
    EXPECT_TRUE (std::isfinite (probe.readMemory (0, std::numeric_limits<int>::min())));
}

struct ZeroCrossingCase
{
    const char* name;
    std::function<float (int)> memory;
    int target, radius, expected;
};

class ZeroCrossing : public testing::TestWithParam<std::tuple<ZeroCrossingCase, Engine>> {};

TEST_P (ZeroCrossing, FindsTheQuietestCrossingNearTheTarget)
{
    const auto& [c, engine] = GetParam();
    auto p = makePrepared();
    inside (*p).memoryWritePos() = 5000;
    fillByDelay (*p, 3000, c.memory);
    EXPECT_EQ ((EngineProbe { *p, engine }.nearestMemoryZeroCrossing (0, c.target, c.radius)), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P (PhraseMemory, ZeroCrossing, testing::Combine (testing::Values (
    // Every pair changes sign and scores the same: the smallest delay wins.
    ZeroCrossingCase { "alternating", [] (int d) { return d % 2 ? -0.5f : 0.5f; }, 1000, 176, 824 },
    // No sign change anywhere: all score 0.6, the smallest delay wins.
    ZeroCrossingCase { "constant", [] (int) { return 0.3f; }, 1000, 176, 824 },
    // Two zeros in a row: a score of 0 at the first of them, and nowhere else.
    ZeroCrossingCase { "zero pair", [] (int d) { return d == 1040 || d == 1041 ? 0.0f : 0.4f; }, 1000, 176, 1040 },
    // A crossing beats a quieter sample without one.
    ZeroCrossingCase { "crossing beats quiet", [] (int d) { return d == 950 ? 0.01f : (d >= 1100 ? -0.2f : 0.2f); }, 1000, 176, 1099 },
    ZeroCrossingCase { "clamped low end", [] (int) { return 0.3f; }, 10, 176, 2 },
    ZeroCrossingCase { "negative radius", [] (int) { return 0.3f; }, 500, -5, 500 }), bothEngines()), caseAndEngineName<ZeroCrossingCase>);

TEST (PhraseMemory, ZeroCrossingSearchAgreesWithScoringEveryCandidateInTurn)
{
    // Coarse random levels make ties common; write positions near the ring's start make
    // windows that wrap. The search must pick what scoring one candidate after another
    // with "only a smaller score wins" picks.
    auto p = makePrepared (8000.0);
    const int length = inside (*p).phraseMemory().getNumSamples();
    juce::Random random (11);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            inside (*p).phraseMemory().setSample (ch, i, (float) (random.nextInt (5) - 2) * 0.25f);

    const auto oneByOne = [&] (int channel, int target, int radius)
    {
        int best = juce::jmax (1, target);
        float bestScore = ProcessorProbe::noCandidateScore;
        for (int d = juce::jmax (2, target - radius); d <= target + radius; ++d)
        {
            const float a = p->readMemory (channel, d), b = p->readMemory (channel, d + 1);
            float score = std::abs (a) + std::abs (b);
            if ((a <= 0.0f && b >= 0.0f) || (a >= 0.0f && b <= 0.0f))
                score = score * 0.08f;
            if (score < bestScore)
            {
                best = d;
                bestScore = score;
            }
        }
        return best;
    };

    // Scored four and (where the CPU has them) eight candidates side by side.
    for (const bool eightLanes : { false, true })
    {
        inside (*p).scanInEightLanes (eightLanes);
        for (int trial = 0; trial < 3000; ++trial)
        {
            inside (*p).memoryWritePos() = trial % 3 == 0 ? random.nextInt (400) : random.nextInt (length);
            const int channel = trial % 2;
            const int target = 2 + random.nextInt (600);
            const int radius = random.nextInt (80);
            ASSERT_EQ (p->nearestMemoryZeroCrossing (channel, target, radius), oneByOne (channel, target, radius))
                << "write position " << inside (*p).memoryWritePos() << ", target " << target << ", radius " << radius
                << (eightLanes ? ", eight lanes" : ", four lanes");
        }
    }
}

TEST_P (PhraseMemoryOf, SmoothReaderSnapsOnFirstUseThenIgnoresSmallMoves)
{
    auto p = makePrepared();
    const EngineProbe probe { *p, GetParam() };
    inside (*p).memoryWritePos() = 9000;
    fillByDelay (*p, 8000, [] (int d) { return d == 1010 || d == 1011 || d == 2000 || d == 2001 ? 0.0f : 0.25f; });

    probe.readMemorySmooth (0, 1000, 3, 64);
    const auto& r = inside (*p).readers()[3];
    EXPECT_EQ (r.currentDelay, 1010) << "first use plays the snapped delay at once";
    EXPECT_EQ (r.fadeRemaining, 0);

    // Two samples away from the target: no change.
    fillByDelay (*p, 8000, [] (int d) { return d == 1012 || d == 1013 ? 0.0f : 0.25f; });
    probe.readMemorySmooth (0, 1012, 3, 64);
    EXPECT_EQ (r.targetDelay, 1010);
    EXPECT_EQ (r.fadeRemaining, 0);

    // Three or more away: a fade of max (16, fade) samples starts.
    fillByDelay (*p, 8000, [] (int d) { return d == 1013 || d == 1014 ? 0.0f : 0.25f; });
    probe.readMemorySmooth (0, 1013, 3, 8);
    EXPECT_EQ (r.targetDelay, 1013);
    EXPECT_EQ (r.fromDelay, 1010);
    EXPECT_EQ (r.fadeLength, 16);
    EXPECT_EQ (r.fadeRemaining, 15);

    // A new target during the fade is ignored until the fade ends.
    fillByDelay (*p, 8000, [] (int d) { return d == 2000 || d == 2001 ? 0.0f : 0.25f; });
    for (int i = 0; i < 15; ++i)
        probe.readMemorySmooth (0, 2000, 3, 8);
    EXPECT_EQ (r.targetDelay, 1013);
    EXPECT_EQ (r.currentDelay, 1013);
    EXPECT_EQ (r.fadeRemaining, 0);
    probe.readMemorySmooth (0, 2000, 3, 8);
    EXPECT_EQ (r.targetDelay, 2000);
}

TEST_P (PhraseMemoryOf, AFadeGoesFromTheOldDelayToTheNewOnAnEqualPowerCurve)
{
    auto p = makePrepared();
    const EngineProbe probe { *p, GetParam() };
    inside (*p).memoryWritePos() = 9000;
    // Sign changes at 500/501 and 900/901 are the only crossings: they fix the snapped
    // delays, which read 0.5 (old) and -0.5 (new).
    fillByDelay (*p, 8000, [] (int d) {
        if (d == 500 || d == 901) return 0.5f;
        if (d == 501 || d == 900) return -0.5f;
        return 0.9f;
    });
    EXPECT_EQ (probe.readMemorySmooth (0, 480, 2, 20), 0.5f);

    std::vector<float> fade;
    for (int i = 0; i < 21; ++i)
        fade.push_back (probe.readMemorySmooth (0, 920, 2, 20));
    ASSERT_EQ (inside (*p).readers()[2].targetDelay, 900);
    for (int n = 0; n < 20; ++n)
    {
        const float x = (float) n / 20.0f;
        EXPECT_NEAR (fade[(size_t) n], 0.5f * std::cos (x * 1.5707964f) - 0.5f * std::sin (x * 1.5707964f), 1.0e-6f) << n;
    }
    EXPECT_EQ (fade[0], 0.5f) << "the first fade sample is all old delay";
    EXPECT_EQ (fade[20], -0.5f) << "after the fade the target plays plainly";
}

TEST_P (PhraseMemoryOf, TwoChannelsSharingAReaderStepOneFade)
{
    auto p = makePrepared();
    const EngineProbe probe { *p, GetParam() };
    inside (*p).memoryWritePos() = 9000;
    const int length = inside (*p).phraseMemory().getNumSamples();
    for (int d = 0; d < 8000; ++d)
    {
        const int i = marovane::ringIndex (9000 - d, length);
        inside (*p).phraseMemory().setSample (0, i, d == 3000 || d == 3001 ? 0.0f : 0.3f);
        inside (*p).phraseMemory().setSample (1, i, d == 3100 || d == 3101 ? 0.0f : 0.3f);
    }
    probe.readMemorySmooth (0, 3000, 7, 100);
    probe.readMemorySmooth (1, 3100, 7, 100);   // 100 away: starts a fade shared by both channels
    EXPECT_EQ (inside (*p).readers()[7].fadeRemaining, 99);
    for (int i = 0; i < 49; ++i)
    {
        probe.readMemorySmooth (0, 3000, 7, 100);
        probe.readMemorySmooth (1, 3100, 7, 100);
    }
    EXPECT_EQ (inside (*p).readers()[7].fadeRemaining, 1) << "both channels step it: it ends after half its length";
}
