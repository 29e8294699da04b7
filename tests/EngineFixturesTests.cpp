// The engine's formulas pinned one by one: a fresh processor at 44.1 kHz and 120 BPM plays
// one tiny block on a hand-made memory (a ramp whose samples decode their own delay, a
// constant, silence), and one value of its state is compared with what the formula gives
// worked out by hand. Each row runs on both engines.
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

/** The memory behind the write position (1000), delay by delay, on both channels. */
void fillMemory (Processor& p, int count, const std::function<float (int)>& value)
{
    inside (p).memoryWritePos() = 1000;
    const int length = inside (p).phraseMemory().getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
        for (int d = 0; d < count; ++d)
            inside (p).phraseMemory().setSample (ch, marovane::ringIndex (inside (p).memoryWritePos() - d, length), value (d));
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

    // MEMORY: bars back plus a slice for each slice of its group of four.
    { "memory, third slice of its group: 15 bars and two slices back",
      playing (withSeed (chainOf (S::memory), 13), 0.58f, false, [] (Processor& p) { rampMemory (p, 1400000); inside (p).barPhase() = 2 * 11025 + 5; }),
      0.0f, 0.0f, 1, [] (const Processor& p) { return (double) inside (p).readers()[7].targetDelay; }, 15 * 88200 + 2 * 11025 - 176 },
    { "memory, sixth slice: one slice back in its group",
      playing (withSeed (chainOf (S::memory), 13), 0.58f, false, [] (Processor& p) { rampMemory (p, 1400000); inside (p).barPhase() = 5 * 11025 + 5; }),
      0.0f, 0.0f, 1, [] (const Processor& p) { return (double) inside (p).readers()[7].targetDelay; }, 15 * 88200 + 11025 - 176 },
    { "memory's tone: k = 0.25 W + 0.55, then 0.006",
      playing (withSeed (chainOf (S::memory), 13), 0.58f, false, [] (Processor& p) { rampMemory (p, 1400000); inside (p).barPhase() = 2 * 11025 + 5; }),
      0.0f, 0.0f, 1, [] (const Processor& p) { return (double) inside (p).memoryTone()[0]; }, snapped (15 * 88200 + 2 * 11025) * 0.695 * 0.006 },

    // CLOUD: three taps 0.173 s, 0.311 s and 0.173 s plus a third of a beat back (left),
    // 0.214 s, 0.348 s and 0.214 s plus a third of a beat (right), on readers both share.
    { "cloud: taps, tone and mix", playing (withVoices (chainOf (notAStrategy), true, false), 0.58f, false, [] (Processor& p) { rampMemory (p); }),
      0.0f, 0.0f, 1, firstFeedbackWrite,
      (0.54 * snapped (7629) + 0.36 * snapped (13715) + 0.22 * snapped (7629 + 7350)) * 0.0022 * 0.2244 },
    { "cloud: the right channel starts a 25 ms fade of the shared first reader to its own tap",
      playing (withVoices (chainOf (notAStrategy), true, false), 0.58f, false, [] (Processor& p) { rampMemory (p); }),
      0.0f, 0.0f, 1, [] (const Processor& p) { return (double) inside (p).readers()[1].targetDelay * 10000.0 + inside (p).readers()[1].fadeRemaining; },
      (9437 - 176) * 10000.0 + 1101 },
    { "cloud: the right channel's second and third taps",
      playing (withVoices (chainOf (notAStrategy), true, false), 0.58f, false, [] (Processor& p) { rampMemory (p); }),
      0.0f, 0.0f, 1, [] (const Processor& p) { return (double) inside (p).readers()[2].targetDelay * 100000.0 + inside (p).readers()[3].targetDelay; },
      (15346 - 176) * 100000.0 + (9437 + 7350 - 176) },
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

INSTANTIATE_TEST_SUITE_P (Engine, EngineFixtures, bothEngines(), engineName);
