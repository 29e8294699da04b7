// The hand-over between the message side and the audio thread: what a writer hands over is
// taken whole at a block start, or, while a writer holds the guard, one block later.
#include "RecipeTestSupport.h"

#include <gtest/gtest.h>

using namespace recipetest;
using P = MarovaneAudioProcessor;
using Recipe = P::Recipe;

namespace
{
Recipe recipeOf (uint32_t seed, int primary)
{
    Recipe r;
    r.seed = seed;
    r.primary = primary;
    r.count = 1;
    return r;
}
} // namespace

TEST (HandOver, ABusyGuardDefersTheTakeOverToTheNextBlock)
{
    struct Row
    {
        const char* label;
        std::function<void (P&, const Recipe&)> handOver;
    };
    const Row rows[] = {
        { "publish", [] (P& p, const Recipe& r) { p.publishRecipe (r); } },
        { "replace", [] (P& p, const Recipe& r) { p.replaceCurrentRecipe (r); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        Host host;
        auto& p = host.processor;
        const Recipe playing = recipeOf (11u, P::age), next = recipeOf (22u, P::bloom);
        p.replaceCurrentRecipe (playing);
        host.play (0.1, sine (220.0));
        ASSERT_EQ (inside (p).blockRecipe(), playing);

        row.handOver (p, next);
        {
            HandOverGuard::ScopedLock writerMidChange (inside (p).handOverGuard());
            host.playSamples (512, sine (220.0));
            EXPECT_EQ (inside (p).blockRecipe(), playing) << "the audio thread took the recipe over while the guard was held";
        }
        host.playSamples (512, sine (220.0));
        EXPECT_EQ (inside (p).blockRecipe(), next) << "the audio thread did not take the recipe over once the guard was free";
        EXPECT_FALSE (p.isRecipePending());
    }
}

TEST (HandOver, EveryReplacementDropsARecipeStillPending)
{
    // MAKE IT HAPPEN's recipe waits for the audio thread; the replacement that follows is
    // what plays, at once and for good, and nothing that waited comes back later.
    struct Row
    {
        const char* label;
        std::function<void (P&)> replace;
    };
    const Recipe captured = recipeOf (31u, P::space);
    const Recipe restored = recipeOf (41u, P::drift);
    juce::MemoryBlock state;
    {
        P source;
        source.replaceCurrentRecipe (restored);
        source.getStateInformation (state);
    }
    const Row rows[] = {
        { "UNDO", [] (P& p) { p.undo(); } },
        { "recall", [] (P& p) { p.recallSlot (0); } },
        { "restore", [&] (P& p) { p.setStateInformation (state.getData(), (int) state.getSize()); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        Host host;
        auto& p = host.processor;
        p.replaceCurrentRecipe (captured);
        host.play (0.1, sine (220.0));
        ASSERT_TRUE (p.captureSlot (0));
        // UNDO returns to the recipe that played when MAKE IT HAPPEN drew: the captured one.
        const Recipe expected = row.label == std::string ("restore") ? restored : captured;

        p.makeRecipe (99u, false);
        ASSERT_TRUE (p.isRecipePending());
        row.replace (p);
        EXPECT_FALSE (p.isRecipePending());

        host.play (0.05, sine (220.0));
        EXPECT_EQ (inside (p).blockRecipe(), expected);
        EXPECT_EQ (p.getCurrentRecipe(), expected);
    }
}
