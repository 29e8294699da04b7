// The render engine's readers remember their last zero-crossing search instead of scanning
// the whole window on every call. Whole renders must stay identical, sample for sample, to
// the straightforward reader that scans on every call.
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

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

std::vector<float> render (const EquivalenceCase& c, bool referenceRendering)
{
    auto p = makePrepared (48000.0, c.blockSize);
    p->referenceRendering = referenceRendering;
    p->keyConfidence = 0.6f;
    p->wildAmount = 0.7f;
    std::vector<float> out;
    const int total = 48000 * 3;
    // Listen for a second, then play the recipe (with its switch crossfade), then switch again.
    process (*p, 48000, c.blockSize, c.input);
    MarovaneAudioProcessor::EngineRequests engage;
    engage.engage = true;
    p->publishRecipe (c.recipe, engage);
    process (*p, total / 2, c.blockSize, [&] (int i, int ch) { return c.input (i + 48000, ch); },
             [&] (int, int, float o) { out.push_back (o); });
    auto next = c.recipe;
    next.seed += 3;
    p->publishRecipe (next, engage);
    process (*p, total / 2, c.blockSize, [&] (int i, int ch) { return c.input (i + 48000 + total / 2, ch); },
             [&] (int, int, float o) { out.push_back (o); });
    return out;
}

const Input music = [] (int i, int ch) { return musicLike (i, ch, 48000.0); };
const Input silence = [] (int, int) { return 0.0f; };
const Input dc = [] (int, int ch) { return ch == 0 ? 0.3f : -0.2f; };
const Input alternating = [] (int i, int) { return i % 2 ? 0.5f : -0.5f; };
const Input bursts = [] (int i, int ch) { return (i / 4000) % 3 == 0 ? musicLike (i, ch, 48000.0) * 2.0f : 0.0f; };
} // namespace

class RenderEquivalence : public testing::TestWithParam<EquivalenceCase> {};

TEST_P (RenderEquivalence, CachedSearchRendersExactlyLikeTheFullScan)
{
    const auto& c = GetParam();
    const auto reference = render (c, true);
    const auto fast = render (c, false);
    ASSERT_EQ (reference.size(), fast.size());
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_EQ (reference[i], fast[i]) << c.name << " differs at output sample " << i;
}

using S = MarovaneAudioProcessor::Strategy;

INSTANTIATE_TEST_SUITE_P (Engine, RenderEquivalence, testing::Values (
    EquivalenceCase { "heaviest on music", chain (S::ghost, S::memory, S::fracture, 3, true, true), music, 512 },
    EquivalenceCase { "heaviest on silence", chain (S::ghost, S::memory, S::fracture, 3, true, true), silence, 512 },
    EquivalenceCase { "heaviest on dc", chain (S::ghost, S::memory, S::fracture, 3, true, true), dc, 512 },
    EquivalenceCase { "heaviest on alternating signs", chain (S::ghost, S::memory, S::fracture, 3, true, true), alternating, 64 },
    EquivalenceCase { "heaviest on bursts, odd blocks", chain (S::ghost, S::memory, S::fracture, 3, true, true), bursts, 37 },
    EquivalenceCase { "memory twice in the chain", chain (S::memory, S::memory, S::ghost, 3, false, false), music, 256 },
    EquivalenceCase { "cloud only, one-sample blocks", chain (S::space, S::age, S::drift, 1, true, false), music, 1 },
    EquivalenceCase { "rearrange and ghost", chain (S::rearrange, S::ghost, S::bloom, 2, false, true, 0xfffffff0u), bursts, 4096 }),
    [] (const auto& param) { return std::to_string (param.index); });
