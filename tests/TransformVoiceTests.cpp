// Each strategy's signature behaviour on a small fixture: block values and memory set by hand.
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

using namespace marovane::test;
using S = MarovaneAudioProcessor::Strategy;

namespace
{
// Tests each strategy of the transform voice on both engines by setting the processor's block
// values and memory by hand, calling applyStrategy once through an EngineProbe and checking the
// sample it returns or the state it leaves. withMemory fills the phrase memory so that the sample
// d frames behind the write position holds d * rampScale, and decodeDelay turns a sample read from
// it back into the delay it came from. setBlock fixes the 120 BPM, 44.1 kHz block fields both
// engines read, so each test changes only the values it varies. With 400000 delays the ramp stays
// at or below 0.1.
constexpr float rampScale = 1.0f / 4.0e6f;

/** A processor at 44.1 kHz and 120 BPM whose memory holds `value (delay)` behind the write position. */
std::unique_ptr<Processor> withMemory (const std::function<float (int)>& value, int count = 400000)
{
    auto p = makePrepared();
    // Both channels get value (d) at the ring slot d frames behind this write position, so any
    // delay a strategy reads maps to one known value.
    inside (*p).memoryWritePos() = 1000;
    const int length = inside (*p).phraseMemory().getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
        for (int d = 0; d < count; ++d)
            inside (*p).phraseMemory().setSample (ch, marovane::ringIndex (inside (*p).memoryWritePos() - d, length), value (d));
    return p;
}

/** The block values of 120 BPM at 44.1 kHz: set for the fast engine, and in the members
    the literal engine works them out from. */
void setBlock (Processor& p, float wild, int sliceDiv = 8)
{
    // One beat at 120 BPM and 44.1 kHz: 44100 * 60 / 120 = 22050 frames, so a bar is 88200.
    const int beat = 22050;
    inside (p).block().beatSamples = beat;
    inside (p).block().barSamples = 4 * beat;
    // With the default sliceDiv of 8 a slice is 88200 / 8 = 11025 frames. jmax (1, ...) keeps a
    // zero sliceDiv from dividing by zero, and the floor of 32 keeps slices from getting shorter.
    inside (p).block().sliceSamples = juce::jmax (32, inside (p).block().barSamples / juce::jmax (1, sliceDiv));
    inside (p).block().wild = inside (p).block().voiceWild = wild;
    inside (p).sampleRate() = 44100.0;
    inside (p).tempoBpm() = 120.0;
    p.wildAmount = wild;
    // Source, rotation and seed are reset here so a fixture only holds what its test sets after
    // this call.
    inside (p).rhythmicSource() = false;
    inside (p).blockRecipe().sliceDiv = sliceDiv;
    inside (p).blockRecipe().rotation = 0;
    inside (p).blockRecipe().seed = 0;
}

// Inverse of the ramp: a read of 88200 * rampScale decodes to a delay of 88200, and lround absorbs
// float rounding.
int decodeDelay (float v) { return (int) std::lround (v / rampScale); }
} // namespace

/** Each engine's transform voice. */
class TransformVoiceOf : public testing::TestWithParam<Engine> {};

// Every TransformVoiceOf test runs once per engine, named by engineName.
INSTANTIATE_TEST_SUITE_P (TransformVoice, TransformVoiceOf, testing::Values (Engine::fast, Engine::literal), engineName);

TEST_P (TransformVoiceOf, UnknownStrategiesPassTheSampleThrough)
{
    auto p = makePrepared();
    const EngineProbe probe { *p, GetParam() };
    setBlock (*p, 0.5f);
    // These values lie outside the strategies tested here, and each must return the input
    // unchanged.
    for (int strategy : { -1, 9, 1000 })
        EXPECT_EQ (probe.applyStrategy (strategy, 0.37f, 0, 0), 0.37f) << strategy;
}

TEST_P (TransformVoiceOf, BeforeTheMemoryHoldsSamplesOnlyTheDryShareRemains)
{
    // Never prepared, so the memory holds no samples and only the dry share reaches the output.
    // With wild 0.5 ghost gives 0.5 * (1 - 0.44) = 0.28, and rearrange has no dry share at all.
    MarovaneAudioProcessor p;
    const EngineProbe probe { p, GetParam() };
    setBlock (p, 0.5f);
    const float x = 0.5f;
    EXPECT_EQ (probe.applyStrategy (S::rearrange, x, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ (probe.applyStrategy (S::ghost, x, 0, 0), x * (1.0f - (0.28f * 0.5f + 0.30f)));
    EXPECT_FLOAT_EQ (probe.applyStrategy (S::bloom, x, 0, 0), x * (1.0f - (0.3f * 0.5f + 0.36f)));
    EXPECT_FLOAT_EQ (probe.applyStrategy (S::drift, x, 0, 0), x * (1.0f - (0.3f * 0.5f + 0.28f)));
    EXPECT_FLOAT_EQ (probe.applyStrategy (S::space, x, 0, 0), x * (1.0f - (0.24f * 0.5f + 0.38f)));
    EXPECT_FLOAT_EQ (probe.applyStrategy (S::fracture, x, 0, 0), x) << "the fragment edge at F = 0 is all input";
    EXPECT_FLOAT_EQ (probe.applyStrategy (S::memory, x, 0, 0), x * (1.0f - (0.25f * 0.5f + 0.55f)) * 0.006f);
}

TEST_P (TransformVoiceOf, RearrangeReadsTheRotatedSliceAndCrossfadesOnlyAtSliceStarts)
{
    auto p = withMemory ([] (int d) { return (float) d * rampScale; });
    const EngineProbe probe { *p, GetParam() };
    setBlock (*p, 0.0f, 8);
    // R is one bar of 88200 frames and slice is 88200 / 8.
    const int R = 88200, slice = 11025;

    inside (*p).barPhase() = 0;
    EXPECT_EQ (decodeDelay (probe.applyStrategy (S::rearrange, 0.0f, 0, 0)), R) << "bar start, rotation 0";

    // Rotation 3 in the middle of slice 1: slice 4 is heard, no fade (pos >= 2).
    inside (*p).blockRecipe().rotation = 3;
    inside (*p).barPhase() = slice + 10;
    // Slice 1 plus rotation 3 plays slice 4: the delay is 88200 - (44100 + 10) = 44090.
    EXPECT_EQ (decodeDelay (probe.applyStrategy (S::rearrange, 0.0f, 0, 0)), R - (4 * slice + 10));
    EXPECT_EQ (inside (*p).sliceState()[0].fadeRemaining, 0);
    EXPECT_EQ (inside (*p).sliceState()[0].currentSlice, 0);

    // At the first sample of slice 2 the new source (5) fades in from the previous one (0).
    inside (*p).barPhase() = 2 * slice;
    const float first = probe.applyStrategy (S::rearrange, 0.0f, 0, 0);
    // The fade is the shorter of half a slice and 38 ms: min (5512, 1675) = 1675 frames at these
    // values.
    const int fadeLen = juce::jmin (juce::jmax (96, slice / 2), juce::jmax (96, (int) (0.038f * 44100.0)));
    // Slice 2 plus rotation 3 gives source slice 5.
    EXPECT_EQ (inside (*p).sliceState()[0].currentSlice, 5);
    EXPECT_EQ (inside (*p).sliceState()[0].previousSlice, 0);
    EXPECT_EQ (inside (*p).sliceState()[0].fadeRemaining, fadeLen - 1);
    // The first fade sample reads the old slice 0 at its end: 88200 - (11025 - 1675) = 78850.
    EXPECT_EQ (decodeDelay (first), R - (0 * slice + (slice - fadeLen))) << "the fade starts entirely on the old slice";
}

struct GhostCase
{
    int quarter;
    uint32_t seed;
    int tapIndex;
};

class GhostTaps : public testing::TestWithParam<std::tuple<GhostCase, Engine>> {};

TEST_P (GhostTaps, ChangeEveryQuarterBeatWithTheSeed)
{
    const auto [c, engine] = GetParam();
    // A quarter beat is 22050 / 4 = 5512 frames, and the 7 places the read inside the chosen
    // quarter.
    auto p = makePrepared();   // silence: the reader snaps to the smallest delay in its radius
    const EngineProbe probe { *p, engine };
    setBlock (*p, 0.5f);
    inside (*p).blockRecipe().seed = c.seed;
    inside (*p).beatPhase() = c.quarter * 5512 + 7;
    probe.applyStrategy (S::ghost, 0.0f, 1, 0);
    const int taps[4] = { 11025, 22050, 33075, 44100 };
    // The four taps are half a beat to two beats, each expected 176 frames shorter as a target.
    EXPECT_EQ (inside (*p).readers()[6].targetDelay, taps[c.tapIndex] - 176);
    EXPECT_EQ (inside (*p).readers()[5].currentDelay, 1) << "channel 1 has its own reader";
}

// Seed 0 maps quarter q to tap q. The other seeds shift the choice, and 0xffffffff checks the top
// of the seed range.
INSTANTIATE_TEST_SUITE_P (TransformVoice, GhostTaps, testing::Combine (testing::Values (
    GhostCase { 0, 0, 0 }, GhostCase { 1, 0, 1 }, GhostCase { 2, 0, 2 }, GhostCase { 3, 0, 3 },
    GhostCase { 0, 1, 1 }, GhostCase { 3, 2, 1 }, GhostCase { 2, 0xffffffffu, 1 }), bothEngines()), caseAndEngineName<GhostCase>);

struct FractureCase
{
    float wild;
    int fragment, edge;
};

class FractureFragments : public testing::TestWithParam<std::tuple<FractureCase, Engine>> {};

TEST_P (FractureFragments, FadeAtTheirEdgesAndReplayEarlierFragments)
{
    const auto [c, engine] = GetParam();
    const int G = c.fragment, E = c.edge;

    // Silent memory, input 1: the output is 1 - O, so the window shows directly.
    auto p = makePrepared();
    const EngineProbe probe { *p, engine };
    setBlock (*p, c.wild);
    // With silent memory and an input of 1 the output is 1 minus the fragment window, so the
    // lambda returns the window at bar position F.
    const auto window = [&] (int F) { inside (*p).barPhase() = F; return 1.0f - probe.applyStrategy (S::fracture, 1.0f, 0, 0); };
    EXPECT_EQ (window (0), 0.0f);
    // Inside the edge the window rises linearly. For E = 617, F = 308 gives 308 / 617.
    EXPECT_NEAR (window (E / 2), (float) (E / 2) / (float) E, 1.0e-6f);
    EXPECT_EQ (window (E), 1.0f);
    EXPECT_EQ (window (G - E), 1.0f);
    // The far edge falls again, reaching 1 / E on the fragment's last frame.
    EXPECT_NEAR (window (G - 1), 1.0f / (float) E, 1.0e-6f);

    // A ramp memory and no input: the delay shows directly inside the window.
    auto q = withMemory ([] (int d) { return (float) d * rampScale; });
    const EngineProbe onRamp { *q, engine };
    setBlock (*q, c.wild);
    inside (*q).barPhase() = G + E;   // fragment 1: 2 fragments back
    EXPECT_EQ (decodeDelay (onRamp.applyStrategy (S::fracture, 0.0f, 0, 0)), 2 * G);
    inside (*q).barPhase() = 3 * G + E;   // fragment 3: every third one runs at triple speed
    // For G = 4410 and E = 617 the expected delay is 17640 + 4410 - 1234 = 20816.
    EXPECT_EQ (decodeDelay (onRamp.applyStrategy (S::fracture, 0.0f, 0, 0)), 4 * G + G - 2 * E);
}

INSTANTIATE_TEST_SUITE_P (TransformVoice, FractureFragments, testing::Combine (testing::Values (
    FractureCase { 0.0f, 4410, 617 },
    FractureCase { 1.0f, 1102, 367 }), bothEngines()), caseAndEngineName<FractureCase>);

using WildAndGaps = std::pair<float, int>;
class NegativeSpaceGaps : public testing::TestWithParam<std::tuple<WildAndGaps, Engine>> {};

TEST_P (NegativeSpaceGaps, SilenceAFixedShareOfElevenQuarterBeats)
{
    const auto [wildAndGaps, engine] = GetParam();
    const auto [wild, expectedGaps] = wildAndGaps;
    for (uint32_t seed : { 0u, 7u, 123456789u })
    {
        auto p = makePrepared();
        const EngineProbe probe { *p, engine };
        setBlock (*p, wild);
        inside (*p).blockRecipe().seed = seed;
        int gaps = 0;
        // Quarters 5 to 15 are the eleven quarter beats counted. The gain is reset to 0.5 before
        // each one, so only a gap pulls it lower, and each seed must give the same count for a
        // given wild.
        for (int quarter = 5; quarter < 16; ++quarter)
        {
            inside (*p).gapGain()[0] = 0.5f;
            inside (*p).barPhase() = quarter * 5512;
            probe.applyStrategy (S::negativeSpace, 1.0f, 0, 0);
            gaps += inside (*p).gapGain()[0] < 0.5f ? 1 : 0;
        }
        EXPECT_EQ (gaps, expectedGaps) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P (TransformVoice, NegativeSpaceGaps, testing::Combine (testing::Values (
    std::make_pair (0.0f, 2), std::make_pair (0.5f, 4), std::make_pair (1.0f, 6)), bothEngines()),
    caseAndEngineName<WildAndGaps>);

TEST_P (TransformVoiceOf, NegativeSpaceGainFallsAndRecoversAtItsRates)
{
    auto p = makePrepared();
    const EngineProbe probe { *p, GetParam() };
    setBlock (*p, 0.5f);
    inside (*p).blockRecipe().seed = 0;   // quarter 0: m = 0, a gap; quarter 1: m = 5, no gap at thr 4
    inside (*p).barPhase() = 0;
    probe.applyStrategy (S::negativeSpace, 1.0f, 0, 0);
    // One sample of a one-pole fall toward 0.1 at rate 0.0025: 1 + (0.1 - 1) * 0.0025 = 0.99775.
    EXPECT_FLOAT_EQ (inside (*p).gapGain()[0], 1.0f + (0.1f - 1.0f) * 0.0025f);
    inside (*p).barPhase() = 5512;
    const float before = inside (*p).gapGain()[0];
    probe.applyStrategy (S::negativeSpace, 1.0f, 0, 0);
    // Outside a gap the gain climbs back toward 1 at the slower rate 0.0015.
    EXPECT_FLOAT_EQ (inside (*p).gapGain()[0], before + (1.0f - before) * 0.0015f);
}

TEST_P (TransformVoiceOf, MemoryReadsBarsBackWithinTheMemory)
{
    auto p = makePrepared();
    const EngineProbe probe { *p, GetParam() };
    setBlock (*p, 0.5f);
    inside (*p).blockRecipe().seed = 13;   // 13 mod 15 + 2 = 15 bars = 30 s
    inside (*p).barPhase() = 0;
    probe.applyStrategy (S::memory, 0.0f, 0, 0);
    // 15 bars of 88200 frames is 1323000, less 176, and the following check keeps it inside the
    // memory.
    EXPECT_EQ (inside (*p).readers()[7].targetDelay, 15 * 88200 - 176);
    EXPECT_LT (inside (*p).readers()[7].targetDelay, inside (*p).phraseMemory().getNumSamples());

    // A three-sample memory: the delay is held at 1 (read as the reader's minimum of 2).
    inside (*p).phraseMemory().setSize (2, 3);
    inside (*p).phraseMemory().clear();
    // The reader is cleared so its target comes only from the three-sample memory.
    inside (*p).readers()[7] = {};
    probe.applyStrategy (S::memory, 0.0f, 0, 0);
    EXPECT_EQ (inside (*p).readers()[7].targetDelay, 2);
}

TEST_P (TransformVoiceOf, AgeDipsOneHalfSliceInNineteen)
{
    auto p = makePrepared();
    const EngineProbe probe { *p, GetParam() };
    setBlock (*p, 0.5f);
    // n = 0: a dip
    probe.applyStrategy (S::age, 0.5f, 0, 0);
    EXPECT_LT (inside (*p).ageEnvelope()[0], 1.0f);
    // One sample of a dip lowers the envelope only a little, so it stays between 0.46 and 1.
    EXPECT_GT (inside (*p).ageEnvelope()[0], 0.46f);

    inside (*p).ageEnvelope()[0] = 1.0f;
    // Seed 1 makes n = 1, a slice without a dip, so the envelope must stay at exactly 1.
    inside (*p).blockRecipe().seed = 1;   // n = 1: no dip
    probe.applyStrategy (S::age, 0.5f, 0, 0);
    EXPECT_EQ (inside (*p).ageEnvelope()[0], 1.0f);
}
