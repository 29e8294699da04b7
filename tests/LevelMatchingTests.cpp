/*
 * Checks, on both engines, how the level matcher sets its target and gain from the input and
 * output levels. Each target update moves a target of 1 a fortieth of the way toward the
 * output-to-input ratio, clamped to a range. Very quiet input or output leaves the target where it
 * is. The gain then follows the target at one rate when rising and a faster rate when falling.
 */
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

using namespace marovane::test;

namespace
{
/** Holds the four followers at steady levels so the ratio is exactly in / out. */
void steady (Processor& p, float in, float out)
{
    inside (p).fastInputLevel() = inside (p).slowInputLevel() = in;
    inside (p).fastOutputLevel() = inside (p).slowOutputLevel() = out;
}
} // namespace

struct RatioCase
{
    const char* name;
    float in, out;
    int primary, secondary, tertiary;
    float expectedRatio;   // negative: the target must hold
};

class LevelTarget : public testing::TestWithParam<std::tuple<RatioCase, Engine>> {};

TEST_P (LevelTarget, MovesTowardTheClampedRatio)
{
    const auto& [c, engine] = GetParam();
    MarovaneAudioProcessor p;
    const EngineProbe probe { p, engine };
    inside (p).blockRecipe().primary = c.primary;
    inside (p).blockRecipe().secondary = c.secondary;
    inside (p).blockRecipe().tertiary = c.tertiary;
    // Starting from 1, one update lands at 0.975 + 0.025 * ratio, for example 1.0105 for a ratio
    // of 1.42.
    inside (p).levelTarget() = 1.0f;
    steady (p, c.in, c.out);
    probe.updateLevelTarget (c.in, c.out);
    if (c.expectedRatio < 0.0f)
        EXPECT_EQ (inside (p).levelTarget(), 1.0f) << c.name;
    else
        EXPECT_NEAR (inside (p).levelTarget(), 0.975f + 0.025f * c.expectedRatio, 1.0e-6f) << c.name;
}

INSTANTIATE_TEST_SUITE_P (LevelMatching, LevelTarget, testing::Combine (testing::Values (
    RatioCase { "equal", 0.2f, 0.2f, 0, 1, 2, 1.0f },
    RatioCase { "output twice as loud", 0.1f, 0.2f, 0, 1, 2, 0.88f },
    RatioCase { "output a tenth", 0.5f, 0.05f, 0, 1, 2, 1.42f },
    RatioCase { "negative space primary", 0.5f, 0.05f, 7, 1, 2, 1.18f },
    RatioCase { "negative space secondary", 0.5f, 0.05f, 0, 7, 2, 1.18f },
    RatioCase { "negative space tertiary is not consulted", 0.5f, 0.05f, 0, 1, 7, 1.42f },
    RatioCase { "silent input", 0.0005f, 0.2f, 0, 1, 2, -1.0f },
    RatioCase { "silent output", 0.2f, 0.0008f, 0, 1, 2, -1.0f }), bothEngines()), caseAndEngineName<RatioCase>);

class LevelMatchingOf : public testing::TestWithParam<Engine> {};

INSTANTIATE_TEST_SUITE_P (LevelMatching, LevelMatchingOf, bothEngines(), engineName);

TEST_P (LevelMatchingOf, GainFallsFasterThanItRises)
{
    MarovaneAudioProcessor p;
    const EngineProbe probe { p, GetParam() };
    steady (p, 0.5f, 0.05f);
    inside (p).levelTarget() = 1.42f;
    inside (p).levelGain() = 1.0f;
    probe.updateLevelTarget (0.5f, 0.05f);
    // A rising gain closes 0.25% of its 0.42 gap to the target.
    EXPECT_NEAR (inside (p).levelGain() - 1.0f, 0.0025f * 0.42f, 1.0e-6f);

    steady (p, 0.1f, 0.2f);
    inside (p).levelTarget() = 0.88f;
    inside (p).levelGain() = 1.0f;
    probe.updateLevelTarget (0.1f, 0.2f);
    // A falling gain closes 0.6% of its 0.12 gap, more than twice the rising rate.
    EXPECT_NEAR (1.0f - inside (p).levelGain(), 0.006f * 0.12f, 1.0e-6f);
}

TEST_P (LevelMatchingOf, SilenceFreezesTheTargetWhileTheGainStillConverges)
{
    auto p = makePrepared (44100.0, 512, GetParam());
    inside (*p).inputLevel() = 0.0f;
    steady (*p, 0.0f, 0.05f);
    inside (*p).levelTarget() = 1.3f;
    inside (*p).levelGain() = 1.0f;
    // 86 * 512 = 44032 samples.
    process (*p, 44032, 512, [] (int, int) { return 0.0f; });   // 86 blocks
    EXPECT_EQ (inside (*p).levelTarget(), 1.3f);
    // Each block closes 0.25% of the gap, so the gain ends near 1.3 - 0.3 * 0.806, about 1.058.
    EXPECT_NEAR (inside (*p).levelGain(), 1.3f - 0.3f * std::pow (1.0f - 0.0025f, 86.0f), 1.0e-4f);
}
