// The render engine's readers remember their last zero-crossing search instead of scanning
// the whole window on every call, and the strategies follow the bar and beat positions
// step by step instead of dividing on every sample. CLOUD, SHIMMER and the readers of GHOST
// and MEMORY (and what hears only MEMORY and the dry input) run ahead of the chain, their
// fades as plain loops, wherever they read only what was written before the chunk the
// chain is about to write (SPACE's taps too); at 4000 Hz a render is long enough for
// MEMORY's bars back to reach what it played, at 1000 Hz for the ring to wrap under the taps.
// Where no stage shares state with another and only the first reads the memory as it is
// written, the chain runs stage by stage over each chunk. Whole renders must stay identical,
// sample for sample, to the literal engine (engine/LiteralEngine.h), written apart from it
// the way the algorithm reads: scanning and dividing on every call.
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace marovane::test;

namespace
{
using Input = std::function<float (int, int)>;

struct EquivalenceCase
{
    const char* name;
    Recipe recipe;
    Input input;
    int blockSize;
    /** Tempo and wild move while the recipe plays: bars shrink under the bar position,
        fragment and slice lengths change between blocks. */
    bool moving = false;
    /** Odd and tiny rates: rings of a few thousand samples that the renders wrap many times,
        reader windows that wrap them, fades and fragments at their minimum lengths. */
    double rate = 48000.0;
    /** A host may hand over a single channel: the shared readers then serve one channel only. */
    int channels = 2;
};

Recipe chain (int a, int b, int c, int count, bool cloud, bool shimmer, uint32_t seed = 7)
{
    Recipe r;
    r.primary = a;
    r.secondary = b;
    r.tertiary = c;
    r.count = count;
    r.cloud = cloud;
    r.shimmer = shimmer;
    r.seed = seed;
    r.sliceDiv = 6;
    r.rotation = 2;
    return r;
}

Recipe withSlices (Recipe r, int sliceDiv, int rotation)
{
    r.sliceDiv = sliceDiv;
    r.rotation = rotation;
    return r;
}

std::vector<float> render (const EquivalenceCase& c, bool literally)
{
    auto p = makePrepared (c.rate, c.blockSize);
    p->renderLiterally = literally;
    p->keyConfidence = 0.6f;
    p->wildAmount = 0.7f;
    FixedTempoPlayHead host (120.0);
    p->setPlayHead (&host);

    std::vector<float> out;
    int frame = 0;
    const auto play = [&] (int numSamples)
    {
        const int start = frame;
        process (*p, numSamples, c.blockSize, [&] (int i, int ch) { return c.input (start + i, ch); },
                 [&] (int, int, float o) { out.push_back (o); }, c.channels);
        frame += numSamples;
    };
    const auto move = [&] (double bpm, float wild)
    {
        if (c.moving)
        {
            host.bpm = bpm;
            p->wildAmount = wild;
        }
    };

    // Listen for a second, then play the recipe (with its switch crossfade), then switch again.
    play (48000);
    out.clear();
    MarovaneAudioProcessor::EngineRequests engage;
    engage.engage = true;
    p->publishRecipe (c.recipe, engage);
    play (36000);
    move (171.0, 0.95f);
    play (36000);
    auto next = c.recipe;
    next.seed += 3;
    p->publishRecipe (next, engage);
    play (36000);
    move (63.0, 0.1f);
    play (36000);
    p->setPlayHead (nullptr);
    return out;
}

const Input music = [] (int i, int ch) { return musicLike (i, ch, 48000.0); };
const Input silence = [] (int, int) { return 0.0f; };
const Input dc = [] (int, int ch) { return ch == 0 ? 0.3f : -0.2f; };
const Input alternating = [] (int i, int) { return i % 2 ? 0.5f : -0.5f; };
const Input bursts = [] (int i, int ch) { return (i / 4000) % 3 == 0 ? musicLike (i, ch, 48000.0) * 2.0f : 0.0f; };
} // namespace

class RenderEquivalence : public testing::TestWithParam<EquivalenceCase> {};

TEST_P (RenderEquivalence, RendersExactlyLikeTheLiteralEngine)
{
    const auto& c = GetParam();
    const auto literal = render (c, true);
    const auto fast = render (c, false);
    ASSERT_EQ (literal.size(), fast.size());

    // Two silent renders would agree for nothing: whatever plays sound must come out.
    bool inputSounds = false;
    for (int i = 0; i < 48000 && ! inputSounds; ++i)
        inputSounds = c.input (i, 0) != 0.0f;
    const bool outputSounds = std::any_of (literal.begin(), literal.end(), [] (float o) { return o != 0.0f; });
    EXPECT_TRUE (outputSounds || ! inputSounds) << c.name << " rendered silence";

    for (size_t i = 0; i < literal.size(); ++i)
        ASSERT_EQ (literal[i], fast[i]) << c.name << " differs at output sample " << i;
}

using S = MarovaneAudioProcessor::Strategy;

INSTANTIATE_TEST_SUITE_P (Engine, RenderEquivalence, testing::Values (
    EquivalenceCase { "heaviest on music", chain (S::ghost, S::memory, S::fracture, 3, true, true), music, 512 },
    EquivalenceCase { "heaviest on silence", chain (S::ghost, S::memory, S::fracture, 3, true, true), silence, 512 },
    EquivalenceCase { "heaviest on dc", chain (S::ghost, S::memory, S::fracture, 3, true, true), dc, 512 },
    EquivalenceCase { "heaviest on alternating signs", chain (S::ghost, S::memory, S::fracture, 3, true, true), alternating, 64 },
    EquivalenceCase { "heaviest on bursts, odd blocks", chain (S::ghost, S::memory, S::fracture, 3, true, true), bursts, 37 },
    EquivalenceCase { "heaviest, tempo and wild moving", chain (S::ghost, S::memory, S::fracture, 3, true, true), music, 333, true },
    EquivalenceCase { "memory twice in the chain", chain (S::memory, S::memory, S::ghost, 3, false, false), music, 256 },
    EquivalenceCase { "ghost twice in the chain", chain (S::ghost, S::space, S::ghost, 3, false, true), music, 256 },
    EquivalenceCase { "cloud only, one-sample blocks", chain (S::space, S::age, S::drift, 1, true, false), music, 1 },
    EquivalenceCase { "rearrange and ghost", chain (S::rearrange, S::ghost, S::bloom, 2, false, true, 0xfffffff0u), bursts, 4096 },
    EquivalenceCase { "rearrange, tempo and wild moving", chain (S::rearrange, S::negativeSpace, S::age, 3, false, false), music, 100, true },
    EquivalenceCase { "rearrange, odd slices turning backwards", withSlices (chain (S::rearrange, S::memory, S::ghost, 2, true, true), 13, -7), music, 512, true },
    EquivalenceCase { "rearrange, extreme slices", withSlices (chain (S::rearrange, S::fracture, S::drift, 3, false, false), 2147483647, -2147483647 - 1), music, 256, true },
    EquivalenceCase { "rearrange on dc", chain (S::rearrange, S::space, S::drift, 3, true, false), dc, 512, true },
    EquivalenceCase { "drift, bloom, space moving", chain (S::drift, S::bloom, S::space, 3, false, true), bursts, 160, true },
    EquivalenceCase { "age, negative space, fracture moving", chain (S::age, S::negativeSpace, S::fracture, 3, true, false), music, 17, true },
    EquivalenceCase { "negative space on alternating signs", chain (S::negativeSpace, S::memory, S::rearrange, 3, false, true), alternating, 512, true },
    EquivalenceCase { "fracture on silence", chain (S::fracture, S::age, S::ghost, 2, false, false), silence, 1024, true },
    EquivalenceCase { "heaviest at 11025 Hz", chain (S::ghost, S::memory, S::fracture, 3, true, true), music, 1000, true, 11025.0 },
    EquivalenceCase { "memory then age, memory heard at 4000 Hz", chain (S::memory, S::age, S::space, 2, false, false), music, 256, true, 4000.0 },
    EquivalenceCase { "fracture, memory, space, voices at 4000 Hz", chain (S::fracture, S::memory, S::space, 3, true, true), bursts, 100, true, 4000.0 },
    EquivalenceCase { "rearrange chain at 200 Hz", chain (S::rearrange, S::drift, S::memory, 3, true, true), bursts, 300, true, 200.0 },
    EquivalenceCase { "space and bloom at 1000 Hz, taps across the ring's end", chain (S::space, S::bloom, S::age, 3, false, false), music, 100, true, 1000.0 },
    EquivalenceCase { "negative space chain at 44100.5 Hz", chain (S::negativeSpace, S::age, S::bloom, 3, true, true), alternating, 77, false, 44100.5 },
    EquivalenceCase { "heaviest on a mono buffer", chain (S::ghost, S::memory, S::fracture, 3, true, true), music, 333, true, 48000.0, 1 },
    EquivalenceCase { "age first, ghost and space after, mono", chain (S::age, S::ghost, S::space, 3, true, true), music, 256, true, 48000.0, 1 },
    EquivalenceCase { "ghost first, bloom and negative space after", chain (S::ghost, S::bloom, S::negativeSpace, 3, true, true), bursts, 128, true },
    EquivalenceCase { "fracture first on alternating signs, slew limiting", chain (S::fracture, S::negativeSpace, S::space, 3, false, false), alternating, 512 },
    EquivalenceCase { "fracture and drift after memory at 16 Hz, reads near the ring's length", chain (S::memory, S::fracture, S::drift, 3, false, false), music, 256, true, 16.0 }),
    [] (const auto& param) { return std::to_string (param.index); });
