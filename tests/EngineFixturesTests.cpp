// The engine's formulas pinned one by one: a fresh processor at 44.1 kHz and 120 BPM plays
// one tiny block on a hand-made memory (a ramp whose samples decode their own delay, a
// constant, silence), and one value of its state is compared with what the formula gives
// worked out by hand. Each row runs on both engines. Values are compared with a relative
// tolerance; the readers' delays and fade lengths, whole numbers of samples, exactly.
//
// Numbers used throughout: a beat is 22050 samples, a bar 88200, a slice of eight 11025;
// the chain smoother's coefficient is 1 - exp (-1 / 66.15); the readers' zero-crossing
// radius is 176 samples, and on a ramp (no sign change anywhere) every search lands on the
// smallest delay of its window, 176 below the delay asked for.
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

using namespace marovane::test;
using S = MarovaneAudioProcessor::Strategy;

namespace
{
constexpr double rampScale = 1.0 / 4.0e6;
constexpr int notAStrategy = 99;   // passes its input through: the stage is a plain wire
const double chainSmoothing = 1.0 - std::exp (-1.0 / 66.15);

/** One channel's memory behind the write position (1000), delay by delay. */
void fillChannel (Processor& p, int channel, int count, const std::function<float (int)>& value)
{
    inside (p).memoryWritePos() = 1000;
    const int length = inside (p).phraseMemory().getNumSamples();
    for (int d = 0; d < count; ++d)
        inside (p).phraseMemory().setSample (channel, marovane::ringIndex (inside (p).memoryWritePos() - d, length), value (d));
}

/** The same memory on both channels. */
void fillMemory (Processor& p, int count, const std::function<float (int)>& value)
{
    for (int ch = 0; ch < 2; ++ch)
        fillChannel (p, ch, count, value);
}

void rampMemory (Processor& p, int count = 40000)
{
    fillMemory (p, count, [] (int d) { return (float) (d * rampScale); });
}

Recipe chainOf (int a, int b = notAStrategy, int c = notAStrategy, int count = 1)
{
    Recipe r;
    r.primary = a;
    r.secondary = b;
    r.tertiary = c;
    r.count = count;
    r.feedback = 0.0f;   // the first feedback write is then the chain's output itself
    r.seed = 0;
    r.sliceDiv = 8;
    r.rotation = 0;
    return r;
}

struct Fixture
{
    const char* name;
    std::function<void (Processor&)> setUp;   // recipe, memory and state before the block
    float left, right;                        // the block's constant input
    int samples;
    std::function<double (const Processor&)> observed;
    double expected;
};

// What the rows observe.
double wetSmooth (const Processor& p) { return inside (p).wetSmooth()[0]; }
double firstFeedbackWrite (const Processor& p) { return inside (p).feedbackBuffer().getSample (0, 0); }

/** The recipe, wild amount and source character a row plays with. */
std::function<void (Processor&)> playing (Recipe recipe, float wild = 0.58f, bool rhythmic = false,
                                          std::function<void (Processor&)> more = {})
{
    return [=] (Processor& p)
    {
        p.replaceCurrentRecipe (recipe);
        p.wildAmount = wild;
        inside (p).rhythmicSource() = rhythmic;
        if (more)
            more (p);
    };
}

Recipe withVoices (Recipe r, bool cloud, bool shimmer)
{
    r.cloud = cloud;
    r.shimmer = shimmer;
    return r;
}

Recipe withSeed (Recipe r, uint32_t seed)
{
    r.seed = seed;
    return r;
}

// NEGATIVE SPACE at bar position 0 with seed 0 is in a gap (m = 0 < thr = 4); from a gain of
// 0.1 it stays at 0.1: a stage whose output is a tenth of its input.
void gainAtATenth (Processor& p) { inside (p).gapGain()[0] = 0.1f; }

// The ramp's value at a delay, and the value one search window lower.
double ramp (int delay) { return delay * rampScale; }
double snapped (int delay) { return ramp (delay - 176); }

const Fixture fixtures[] = {
    // The chain and its smoother.
    { "chain smoother: 1.5 ms one-pole", playing (chainOf (notAStrategy)), 0.5f, 0.5f, 1, wetSmooth,
      0.5 * chainSmoothing },
    { "chain smoother: second sample", playing (chainOf (notAStrategy)), 0.5f, 0.5f, 2, wetSmooth,
      0.5 * chainSmoothing + (0.5 - 0.5 * chainSmoothing) * chainSmoothing },
    { "second stage weight 0.40", playing (chainOf (notAStrategy, S::negativeSpace, notAStrategy, 2), 0.58f, false, gainAtATenth),
      0.5f, 0.5f, 1, wetSmooth, (0.5 * 0.6 + 0.05 * 0.4) * chainSmoothing },
    { "second stage weight 0.28 for a rhythmic source", playing (chainOf (notAStrategy, S::negativeSpace, notAStrategy, 2), 0.58f, true, gainAtATenth),
      0.5f, 0.5f, 1, wetSmooth, (0.5 * 0.72 + 0.05 * 0.28) * chainSmoothing },
    { "third stage weight 0.24", playing (chainOf (notAStrategy, notAStrategy, S::negativeSpace, 3), 0.58f, false, gainAtATenth),
      0.5f, 0.5f, 1, wetSmooth, (0.5 * 0.76 + 0.05 * 0.24) * chainSmoothing },
    { "third stage weight 0.14 for a rhythmic source", playing (chainOf (notAStrategy, notAStrategy, S::negativeSpace, 3), 0.58f, true, gainAtATenth),
      0.5f, 0.5f, 1, wetSmooth, (0.5 * 0.86 + 0.05 * 0.14) * chainSmoothing },
    { "a third stage is not played with a count of 2", playing (chainOf (notAStrategy, notAStrategy, S::negativeSpace, 2), 0.58f, false, gainAtATenth),
      0.5f, 0.5f, 1, wetSmooth, 0.5 * chainSmoothing },

    // FRACTURE's dry blend: at bar position 0 the fragment's window is closed, so the stage
    // passes its input; the blend puts 1 - fb of the dry input back after the smoother.
    { "fracture blend, fb = 0.22 w + 0.3", playing (chainOf (S::fracture)), 0.1f, 0.1f, 1, firstFeedbackWrite,
      0.1 * chainSmoothing * 0.4276 + 0.1 * 0.5724 },
    { "fracture blend hears w, not the tamed W", playing (chainOf (S::fracture), 1.0f, true), 0.1f, 0.1f, 1, firstFeedbackWrite,
      0.1 * chainSmoothing * 0.52 + 0.1 * 0.48 },
    { "fracture as a secondary stage that does not play adds no dry", playing (chainOf (notAStrategy, S::fracture)), 0.1f, 0.1f, 1,
      firstFeedbackWrite, 0.1 * chainSmoothing },

    // The wild amount the strategies hear: above 0.78 a rhythmic source keeps a fifth of it.
    // GHOST on silence leaves its dry share x (1 - k), k = 0.28 W + 0.30.
    { "ghost at wild 1", playing (chainOf (S::ghost), 1.0f), 0.5f, 0.5f, 1, wetSmooth, 0.5 * (1.0 - 0.58) * chainSmoothing },
    { "ghost at wild 1, rhythmic: W = 0.8196", playing (chainOf (S::ghost), 1.0f, true), 0.5f, 0.5f, 1, wetSmooth,
      0.5 * (1.0 - (0.28 * 0.8196 + 0.30)) * chainSmoothing },
    { "ghost at wild 0.9, rhythmic: W = 0.8016", playing (chainOf (S::ghost), 0.9f, true), 0.5f, 0.5f, 1, wetSmooth,
      0.5 * (1.0 - (0.28 * 0.8016 + 0.30)) * chainSmoothing },

    // The wet taps, read on a ramp with no input: the stage's output is its mix of taps.
    { "bloom: taps 0.826 s and a third of a beat further back", playing (chainOf (S::bloom), 0.58f, false, [] (Processor& p) { rampMemory (p, 50000); }),
      0.0f, 0.0f, 1, wetSmooth, (0.55 * ramp (36426 + 7350) + ramp (36426)) / 1.55 * 0.534 * chainSmoothing },
    { "space: a half, three quarters and one and a half beats back", playing (chainOf (S::space), 0.58f, false, [] (Processor& p) { rampMemory (p); }),
      0.0f, 0.0f, 1, wetSmooth, (0.42 * ramp (11025) + 0.33 * ramp (16537) + 0.25 * ramp (33075)) * 0.5192 * chainSmoothing },
    { "drift at bar position 0: the sweep's middle, 134 samples", playing (chainOf (S::drift), 0.58f, false, [] (Processor& p) { rampMemory (p); }),
      0.0f, 0.0f, 1, wetSmooth, ramp (134) * 0.454 * chainSmoothing },
    { "drift a quarter bar on: 134.2 (1 + sin (0.25 * 2 pi * 1.31)) = 252 samples",
      playing (chainOf (S::drift), 0.58f, false, [] (Processor& p) { rampMemory (p); inside (p).barPhase() = 22050; }),
      0.0f, 0.0f, 1, wetSmooth, ramp (252) * 0.454 * chainSmoothing },

    // AGE: tanh curve, 18 ms dips, 2.5 ms darkening.
    { "age without a dip (seed 1)", playing (withSeed (chainOf (S::age), 1)), 0.5f, 0.5f, 1,
      [] (const Processor& p) { return (double) inside (p).ageTone()[0]; },
      0.82 * std::tanh (3.108 * 0.5) * (1.0 - std::exp (-1.0 / 110.25)) },
    { "age envelope dips toward 0.52 - 0.12 W (seed 0)", playing (chainOf (S::age)), 0.5f, 0.5f, 1,
      [] (const Processor& p) { return (double) inside (p).ageEnvelope()[0]; },
      1.0 + (0.4504 - 1.0) * (1.0 - std::exp (-1.0 / 793.8)) },

    // MEMORY's tone; its delays are pinned with the readers below.
    { "memory's tone: k = 0.25 W + 0.55, then 0.006",
      playing (withSeed (chainOf (S::memory), 13), 0.58f, false, [] (Processor& p) { rampMemory (p, 1400000); inside (p).barPhase() = 2 * 11025 + 5; }),
      0.0f, 0.0f, 1, [] (const Processor& p) { return (double) inside (p).memoryTone()[0]; }, snapped (15 * 88200 + 2 * 11025) * 0.695 * 0.006 },

    // CLOUD: three taps 0.173 s, 0.311 s and 0.173 s plus a third of a beat back (left),
    // 0.214 s, 0.348 s and 0.214 s plus a third of a beat (right), on readers both share;
    // the taps' delays and fades are pinned with the readers below.
    { "cloud: taps, tone and mix", playing (withVoices (chainOf (notAStrategy), true, false), 0.58f, false, [] (Processor& p) { rampMemory (p); }),
      0.0f, 0.0f, 1, firstFeedbackWrite,
      (0.54 * snapped (7629) + 0.36 * snapped (13715) + 0.22 * snapped (7629 + 7350)) * 0.0022 * 0.2244 },
    { "cloud: the right channel's first sample still hears the left's taps",
      playing (withVoices (chainOf (notAStrategy), true, false), 0.58f, false, [] (Processor& p) { rampMemory (p); }),
      0.0f, 0.0f, 1, [] (const Processor& p) { return (double) inside (p).cloudTone()[1]; },
      (0.54 * snapped (7629) + 0.36 * snapped (13715) + 0.22 * snapped (7629 + 7350)) * 0.0022 },

    // SHIMMER: one tap 0.071 s back folded an octave up, heard only when a key is clear.
    { "shimmer: tap, fold, tone and mix",
      playing (withVoices (chainOf (notAStrategy), false, true), 0.58f, false, [] (Processor& p) { rampMemory (p); inside (p).keyConfidence() = 0.6f; }),
      0.0f, 0.0f, 1, firstFeedbackWrite, std::sin (2.0 * std::asin (snapped (3131))) * 0.003 * 0.1296 },
    { "shimmer folds at most 0.98",
      playing (withVoices (chainOf (notAStrategy), false, true), 0.58f, false,
               [] (Processor& p) { fillMemory (p, 10000, [] (int) { return 0.99f; }); inside (p).keyConfidence() = 0.6f; }),
      0.0f, 0.0f, 1, [] (const Processor& p) { return (double) inside (p).shimmerTone()[0]; }, std::sin (2.0 * std::asin (0.98)) * 0.003 },
    { "shimmer is silent at a key confidence of 0.25",
      playing (withVoices (chainOf (notAStrategy), false, true), 0.58f, false, [] (Processor& p) { rampMemory (p); inside (p).keyConfidence() = 0.25f; }),
      0.0f, 0.0f, 1, [] (const Processor& p) { return (double) inside (p).readers()[4].currentDelay + inside (p).feedbackBuffer().getSample (0, 0); }, 1.0 },

    // Level matching: the block's RMS over all samples of both channels, smoothed per block.
    { "input level: 0.96 of the last plus 0.04 of the block RMS", playing (chainOf (notAStrategy)), 0.3f, -0.4f, 64,
      [] (const Processor& p) { return (double) inside (p).inputLevel(); }, 0.96 * 0.05 + 0.04 * std::sqrt ((0.09 + 0.16) / 2.0) },
    { "fast follower: 0.88 of the last plus 0.12 of the level", playing (chainOf (notAStrategy)), 0.3f, -0.4f, 64,
      [] (const Processor& p) { return (double) inside (p).fastInputLevel(); },
      0.88 * 0.05 + 0.12 * (0.96 * 0.05 + 0.04 * std::sqrt ((0.09 + 0.16) / 2.0)) },
    { "output level of a settled dry output stage",
      playing (chainOf (notAStrategy), 0.58f, false, [] (Processor& p) { inside (p).outputSmooth()[0] = 0.3f; inside (p).outputSmooth()[1] = -0.4f; }),
      0.3f, -0.4f, 64, [] (const Processor& p) { return (double) inside (p).outputLevel(); },
      0.96 * 0.05 + 0.04 * std::sqrt ((std::pow (std::tanh (0.84 * 0.3), 2) + std::pow (std::tanh (0.84 * 0.4), 2)) / 2.0) / 0.6858091 },
};

//==============================================================================
// The smoothed readers after their delay moves: where each tap lies and how long each voice
// fades, in whole samples. On the ramp the first read of a reader lands 176 below the delay
// asked for and plays it at once; the next delay asked for, 3 or more samples away, starts a
// fade of the voice's length from the first point to the second. At 44.1 kHz:
//   CLOUD    fade max (32, int (0.025 x 44100)) = int (1102.5) = 1102;
//            taps int (0.173 x 44100) = 7629, int (0.311 x 44100) = 13715 and 7629 + 22050 / 3
//            = 14979 (left), int (0.214 x 44100) = 9437, int (0.348 x 44100) = 15346 and
//            9437 + 7350 = 16787 (right). Both channels read the same three readers, so the
//            right channel moves each one away from the left's tap in the same sample.
//   SHIMMER  fade max (32, int (0.018 x 44100)) = int (793.8) = 793; tap int (0.071 x 44100)
//            = 3131. Its reader is shared too: a right channel whose memory crosses zero
//            elsewhere moves it.
//   GHOST    fade max (64, int (0.012 x 44100)) = int (529.2) = 529; taps half a beat to two
//            beats back, 11025, 22050, 33075 and 44100, the next one every quarter beat (5512
//            samples), counted from the seed. Each channel has its own reader.
//   MEMORY   fade max (96, int (0.018 x 44100)) = 793; with seed 13, 15 bars (1323000) back
//            plus a slice (11025) for each slice already played of its group of four. One
//            reader for both channels, so a fade started on the left is stepped by the right
//            in the same sample: two steps per sample.
struct ReaderRow
{
    const char* name;
    std::function<void (Processor&)> setUp;
    int samples;   // of silent input
    int voice;
    MarovaneAudioProcessor::SmoothReader expected;
};

void rampAndKey (Processor& p)
{
    rampMemory (p);
    inside (p).keyConfidence() = 0.6f;
}

/** Left: the ramp. Right: a ramp that crosses zero between 3200 and 3201 samples back, the
    one crossing within the shimmer tap's search window (2955 .. 3307). */
void rightCrossesZeroAt3200 (Processor& p)
{
    rampAndKey (p);
    fillChannel (p, 1, 40000, [] (int d) { return (float) ((d - 3200.5) * rampScale); });
}

/** Two samples that straddle GHOST's change of tap `quarter` (counted from the beat). */
std::function<void (Processor&)> ghostTapChange (int quarter)
{
    return [=] (Processor& p)
    {
        rampMemory (p, 50000);
        inside (p).beatPhase() = quarter * 5512 - 1;
    };
}

/** Two samples that straddle MEMORY's change of slice `slice` (counted from the bar). */
std::function<void (Processor&)> memorySliceChange (int slice)
{
    return [=] (Processor& p)
    {
        rampMemory (p, 1400000);
        inside (p).barPhase() = slice * 11025 - 1;
    };
}

/** The reader after its delay moved from `from` to `to` with a fade of `length`, `stepped`
    steps into it. */
MarovaneAudioProcessor::SmoothReader fading (int from, int to, int length, int stepped)
{
    return { .currentDelay = from, .targetDelay = to, .fromDelay = from, .fadeRemaining = length - stepped, .fadeLength = length };
}

/** A reader that read `delay` and has nothing to fade. */
MarovaneAudioProcessor::SmoothReader holding (int delay)
{
    return { .currentDelay = delay, .targetDelay = delay, .fromDelay = delay, .fadeRemaining = 0, .fadeLength = 1 };
}

const auto cloud = withVoices (chainOf (notAStrategy), true, false);
const auto shimmer = withVoices (chainOf (notAStrategy), false, true);

const ReaderRow readerRows[] = {
    { "cloud's first tap, left to right", playing (cloud, 0.58f, false, [] (Processor& p) { rampMemory (p); }), 1, 1,
      fading (7629 - 176, 9437 - 176, 1102, 1) },
    { "cloud's second tap, left to right", playing (cloud, 0.58f, false, [] (Processor& p) { rampMemory (p); }), 1, 2,
      fading (13715 - 176, 15346 - 176, 1102, 1) },
    { "cloud's third tap, left to right", playing (cloud, 0.58f, false, [] (Processor& p) { rampMemory (p); }), 1, 3,
      fading (14979 - 176, 16787 - 176, 1102, 1) },

    { "shimmer's tap, then the right channel's zero crossing", playing (shimmer, 0.58f, false, rightCrossesZeroAt3200), 1, 4,
      fading (3131 - 176, 3200, 793, 1) },
    { "shimmer's tap, the same on both channels: no fade", playing (shimmer, 0.58f, false, rampAndKey), 1, 4, holding (3131 - 176) },

    { "ghost, left: half a beat, then a beat back (seed 0)", playing (chainOf (S::ghost), 0.58f, false, ghostTapChange (1)), 2, 5,
      fading (11025 - 176, 22050 - 176, 529, 1) },
    { "ghost, right: one and a half beats, then two back (seed 2)", playing (withSeed (chainOf (S::ghost), 2), 0.58f, false, ghostTapChange (1)),
      2, 6, fading (33075 - 176, 44100 - 176, 529, 1) },
    { "ghost, left: two beats, then back to half a beat (seed 1, at the beat's last quarter)",
      playing (withSeed (chainOf (S::ghost), 1), 0.58f, false, ghostTapChange (3)), 2, 5, fading (44100 - 176, 11025 - 176, 529, 1) },

    { "memory: 15 bars, then 15 bars and a slice back (seed 13)", playing (withSeed (chainOf (S::memory), 13), 0.58f, false, memorySliceChange (1)),
      2, 7, fading (1323000 - 176, 1323000 + 11025 - 176, 793, 2) },
    { "memory: three slices further, then back to 15 bars at the next group", playing (withSeed (chainOf (S::memory), 13), 0.58f, false, memorySliceChange (4)),
      2, 7, fading (1323000 + 3 * 11025 - 176, 1323000 - 176, 793, 2) },
    { "memory, third slice of its group: 15 bars and two slices back",
      playing (withSeed (chainOf (S::memory), 13), 0.58f, false, [] (Processor& p) { rampMemory (p, 1400000); inside (p).barPhase() = 2 * 11025 + 5; }),
      1, 7, holding (1323000 + 2 * 11025 - 176) },
    { "memory, sixth slice: one slice back in its group",
      playing (withSeed (chainOf (S::memory), 13), 0.58f, false, [] (Processor& p) { rampMemory (p, 1400000); inside (p).barPhase() = 5 * 11025 + 5; }),
      1, 7, holding (1323000 + 11025 - 176) },
};
} // namespace

class EngineFixtures : public testing::TestWithParam<Engine> {};

TEST_P (EngineFixtures, MatchTheFormulasWorkedOutByHand)
{
    for (const auto& f : fixtures)
    {
        SCOPED_TRACE (f.name);
        auto p = makePrepared (44100.0, 512, GetParam());
        f.setUp (*p);
        process (*p, f.samples, f.samples, [&] (int, int ch) { return ch == 0 ? f.left : f.right; });
        const double got = f.observed (*p);
        EXPECT_NEAR (got, f.expected, 2.0e-6 * std::abs (f.expected) + 1.0e-12) << "got " << got;
    }
}

TEST_P (EngineFixtures, ReadersFadeBetweenTheTapsWorkedOutByHand)
{
    for (const auto& row : readerRows)
    {
        SCOPED_TRACE (row.name);
        auto p = makePrepared (44100.0, 512, GetParam());
        row.setUp (*p);
        process (*p, row.samples, row.samples, [] (int, int) { return 0.0f; });
        const auto& got = inside (*p).readers()[row.voice];
        EXPECT_EQ (got.fromDelay, row.expected.fromDelay) << "fades from";
        EXPECT_EQ (got.targetDelay, row.expected.targetDelay) << "fades to";
        EXPECT_EQ (got.currentDelay, row.expected.currentDelay) << "plays";
        EXPECT_EQ (got.fadeLength, row.expected.fadeLength) << "fade length";
        EXPECT_EQ (got.fadeRemaining, row.expected.fadeRemaining) << "fade left";
    }
}

INSTANTIATE_TEST_SUITE_P (Engine, EngineFixtures, bothEngines(), engineName);
