// MAKE IT HAPPEN, AGAIN, KEEP and UNDO, the status line and the description texts.
#include "RecipeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace recipetest;
using Recipe = MarovaneAudioProcessor::Recipe;
using P = MarovaneAudioProcessor;

namespace
{
// Builds a recipe from its chain fields; every field not set here keeps the default Recipe value.
Recipe makeRecipeOf (uint32_t seed, int primary, int secondary, int tertiary, int count,
                     bool cloud = false, bool shimmer = false, bool fluke = false)
{
    Recipe r;
    r.seed = seed;
    r.primary = primary;
    r.secondary = secondary;
    r.tertiary = tertiary;
    r.count = count;
    r.cloud = cloud;
    r.shimmer = shimmer;
    r.fluke = fluke;
    return r;
}
} // namespace

TEST (Actions, EachActionWritesItsStatusLine)
{
    Host host;
    host.useLightChain();
    host.play (0.5, sine (330.0));
    auto& p = host.processor;
    // Half a second of tone on a fresh host leaves the listening status, the baseline that the
    // first step replaces.
    EXPECT_EQ (p.getStatus(), juce::String ("LISTENING..."));

    struct Step { const char* label; std::function<void()> action; const char* status; };
    // The steps run in order against one processor, so each status depends on what came before:
    // the second AGAIN evolves only because KEEP ran just before it.
    const Step steps[] = {
        { "MAKE IT HAPPEN", [&] { p.trigger(); }, "NEW ACCIDENT READY" },
        { "AGAIN, nothing kept", [&] { p.again(); }, "NEW VARIATION READY" },
        { "KEEP", [&] { p.keep(); }, "DIRECTION KEPT - PRESS AGAIN TO EVOLVE IT" },
        { "AGAIN, a direction kept", [&] { p.again(); }, "EVOLVING KEPT IDEA" },
        { "starting point", [&] { p.loadFactoryPreset (9); }, "FACTORY STARTING POINT: Spatial Echoes" },
        { "UNDO", [&] { p.undo(); }, nullptr },
        { "CLEAR MEMORY", [&] { p.clearMemoryAndReset (true); }, "CLEARED - LISTENING FOR NEW SOURCE" },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.label);
        const Recipe before = p.getCurrentRecipe();
        step.action();
        if (step.status != nullptr)
        {
            EXPECT_EQ (p.getStatus(), juce::String (step.status));
        }
        else
        {
            // UNDO shows the summary of what it went back to.
            EXPECT_TRUE (p.getStatus().startsWith (P::NAMES[p.getCurrentRecipe().primary]));
            // UNDO after the starting point must land on a different recipe than the preset it
            // replaced.
            EXPECT_NE (p.getCurrentRecipe(), before);
        }
        // Lets the audio thread adopt any pending recipe, so the next step starts from what is
        // actually playing.
        host.takeOver();
    }
}

TEST (Actions, KeepingARecipeWithSeedOneKeepsNothingToEvolve)
{
    P p;   // the default recipe plays, and its seed is 1
    p.keep();
    EXPECT_TRUE (p.isKeptActive());
    EXPECT_EQ (p.getKeptRecipe().seed, 1u);

    // A kept recipe with seed 1 counts as nothing to evolve, so AGAIN falls back to a fresh
    // variation rather than EVOLVING KEPT IDEA.
    p.again();
    EXPECT_EQ (p.getStatus(), juce::String ("NEW VARIATION READY"));
}

TEST (Actions, KeepBeforeTheTakeOverKeepsWhatIsPlaying)
{
    P p;
    const Recipe playing = makeRecipeOf (555u, P::drift, P::age, P::space, 2);
    p.replaceCurrentRecipe (playing);
    p.trigger();                   // the new recipe waits for the audio thread
    p.keep();
    // KEEP takes the recipe already playing, not the one trigger left waiting, since no takeover
    // ran in between.
    EXPECT_EQ (p.getKeptRecipe(), playing);
}

TEST (Actions, OnlyMakeItHappenResetsThePresetName)
{
    Host host;
    host.useLightChain();
    auto& p = host.processor;
    p.loadFactoryPreset (3);
    EXPECT_EQ (p.getPresetName(), juce::String ("Ambient Bloom"));
    // AGAIN leaves the loaded preset's name in place; only trigger switches it to ADAPTIVE.
    p.again();
    EXPECT_EQ (p.getPresetName(), juce::String ("Ambient Bloom"));
    p.trigger();
    EXPECT_EQ (p.getPresetName(), juce::String ("ADAPTIVE"));
}

TEST (Actions, UndoGoesBackOneRecipeOnly)
{
    Host host;
    host.useLightChain();
    auto& p = host.processor;
    const Recipe before = p.getCurrentRecipe();

    p.trigger();
    host.takeOver();
    const Recipe generated = p.getCurrentRecipe();
    ASSERT_NE (generated, before);

    p.undo();
    EXPECT_EQ (p.getCurrentRecipe(), before);
    host.takeOver();
    // A second UNDO has nothing older to return to: the current and previous recipes both stay at
    // the one from before the trigger.
    p.undo();
    EXPECT_EQ (p.getCurrentRecipe(), before);
    EXPECT_EQ (p.getPreviousRecipe(), before);
}

TEST (Actions, UndoBeforeAnyRecipeRestoresTheDefault)
{
    P p;
    p.replaceCurrentRecipe (makeRecipeOf (9u, P::memory, P::bloom, P::age, 3));
    p.undo();
    EXPECT_EQ (p.getCurrentRecipe(), Recipe());
    // The status after UNDO is the restored default's summary: its two default effects and the
    // MIXED character.
    EXPECT_EQ (p.getStatus(), juce::String ("REARRANGE + GHOST  |  MIXED"));
    EXPECT_FALSE (p.isEngaged());   // UNDO does not engage
}

TEST (Actions, UndoWinsOverARecipeStillWaitingForTheAudioThread)
{
    // With the host not processing, MAKE IT HAPPEN then UNDO must leave the old recipe
    // playing once the audio thread runs again.
    Host host;
    host.useLightChain();
    auto& p = host.processor;
    const Recipe before = p.getCurrentRecipe();

    p.trigger();
    p.undo();
    host.takeOver();

    EXPECT_EQ (p.getCurrentRecipe(), before);
    // UNDO also cancels the pending recipe, so the takeover finds nothing left to apply.
    EXPECT_FALSE (p.isRecipePending());
}

//==============================================================================
TEST (ActionsFreshStart, OnlyTheGeneratingActionsResetTheEngine)
{
    struct Row
    {
        const char* label;
        std::function<void (P&)> action;
        // For each action: whether the level gain returns to 1, whether the level target drops,
        // whether the engine is engaged, and whether a switch fade starts with a cleared feedback
        // line.
        bool resetsGain, resetsTarget, engages, switches;
    };
    const Row rows[] = {
        { "MAKE IT HAPPEN", [] (P& p) { p.trigger(); }, true, true, true, true },
        { "AGAIN", [] (P& p) { p.again(); }, true, true, true, true },
        { "makeRecipe alone", [] (P& p) { p.makeRecipe (77u, false); }, false, true, false, true },
        { "starting point", [] (P& p) { p.loadFactoryPreset (5); }, false, false, true, true },
        { "UNDO", [] (P& p) { p.undo(); }, false, false, false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        Host host;
        host.useLightChain();
        host.play (0.5, sine (330.0));   // the feedback line now holds signal
        auto& p = host.processor;
        // Gain and target start at 1.3, so a reset toward 1 and an untouched value are told apart
        // by the 1.29 and 1.25 bounds.
        inside (p).levelGain() = inside (p).levelTarget() = 1.3f;

        row.action (p);
        host.takeOver();

        // A clean feedback line counts none of its frames as written: every read finds silence.
        const bool feedbackClean = inside (p).feedbackWritten() == 0;
        if (row.resetsGain)
            EXPECT_NEAR (inside (p).levelGain(), 1.0f, 0.002f);
        else
            EXPECT_GT (inside (p).levelGain(), 1.29f);
        if (row.resetsTarget)
            EXPECT_LT (inside (p).levelTarget(), 1.02f);
        else
            EXPECT_GT (inside (p).levelTarget(), 1.25f);
        EXPECT_EQ (p.isEngaged(), row.engages);
        // A switch leaves the crossfade at its full length after the takeover; actions that do not
        // switch leave none running.
        EXPECT_EQ (inside (p).switchFadeRemaining(), row.switches ? inside (p).switchFadeLength() : 0);
        // Only a switch clears the feedback line, although half a second of tone had been written
        // into it.
        EXPECT_EQ (feedbackClean, row.switches);
    }
}

//==============================================================================
TEST (ActionsTexts, ChainDescription)
{
    struct Row { Recipe recipe; const char* text; };
    const Row rows[] = {
        { Recipe(), "REARRANGE > GHOST" },
        { makeRecipeOf (5u, P::age, P::ghost, P::bloom, 1, true, false, true), "FLUKE: AGE > CLOUD" },
        { makeRecipeOf (5u, P::fracture, P::memory, P::space, 3, true, true), "FRACTURE > MEMORY > SPACE > CLOUD > SHIMMER" },
        { makeRecipeOf (5u, P::negativeSpace, P::drift, P::age, 2, false, true), "NEGATIVE SPACE > DRIFT > SHIMMER" },
        { makeRecipeOf (5u, P::memory, P::drift, P::age, 1), "MEMORY" },
        { makeRecipeOf (5u, -3, 42, P::age, 2), "REARRANGE > MEMORY" },   // indices from a damaged document
    };
    P p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        p.replaceCurrentRecipe (row.recipe);
        // The description reads only the current recipe, so one processor serves every row.
        EXPECT_EQ (p.getChainDescription(), juce::String (row.text));
    }
}

TEST (ActionsTexts, RecipeSummaryInTheStatusLine)
{
    struct Row { Recipe recipe; bool rhythmic; const char* text; };
    // The summary joins the first count effects with " + ", leaves out CLOUD and SHIMMER, and ends
    // with the source character.
    const Row rows[] = {
        { makeRecipeOf (5u, P::space, P::ghost, P::age, 1), false, "SPACE  |  MIXED" },
        { makeRecipeOf (5u, P::bloom, P::drift, P::age, 2, true, true), false, "BLOOM + DRIFT  |  MIXED" },
        { makeRecipeOf (5u, P::fracture, P::memory, P::space, 3), true, "FRACTURE + MEMORY + SPACE  |  RHYTHMIC" },
    };
    P p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        p.replaceCurrentRecipe (row.recipe);
        // The character word comes from the rhythmic flag, set directly so the summary can be
        // checked without analysing audio.
        inside (p).rhythmicSource() = row.rhythmic;
        p.setStatusForRecipe();
        EXPECT_EQ (p.getStatus(), juce::String (row.text));
    }
}

TEST (ActionsTexts, KeyDescription)
{
    struct Row { int root; bool minor; float confidence; const char* text; };
    // Confidence 0.28 still shows while 0.2799 reads as no key, and the percentage is truncated:
    // 0.724 gives 72 and 0.999 gives 99.
    const Row rows[] = {
        { 9, true, 0.724f, "KEY: Am 72%" },
        { 6, false, 1.0f, "KEY: F# 100%" },
        { 0, true, 0.28f, "KEY: Cm 28%" },
        { 0, true, 0.2799f, "KEY: --" },
        { 4, false, 0.0f, "KEY: --" },
        { 11, false, 0.999f, "KEY: B 99%" },
        { 1, true, 0.29f, "KEY: C#m 29%" },
        { 14, false, 0.5f, "KEY: B 50%" },   // a root out of range is clamped
    };
    P p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        inside (p).keyRoot() = row.root;
        inside (p).keyMinor() = row.minor;
        inside (p).keyConfidence() = row.confidence;
        EXPECT_EQ (p.getKeyDescription(), juce::String (row.text));
    }
}

TEST (ActionsTexts, SourceCharacterByPrecedence)
{
    struct Row { bool rhythmic, sustained; float repetition, sparseness; const char* text; };
    // Rhythmic beats sustained, and sustained beats the two ratios; the rows pin the REPETITIVE
    // edge between 0.66 and 0.67 and the SPARSE edge between 0.55 and 0.56.
    const Row rows[] = {
        { true, false, 0.9f, 0.9f, "RHYTHMIC" },
        { true, true, 0.9f, 0.9f, "RHYTHMIC" },
        { false, true, 0.9f, 0.9f, "SUSTAINED" },
        { false, false, 0.67f, 0.9f, "REPETITIVE" },
        { false, false, 0.66f, 0.56f, "SPARSE" },
        { false, false, 0.66f, 0.55f, "MIXED" },
        { false, false, 0.2f, 0.2f, "MIXED" },
    };
    P p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        inside (p).rhythmicSource() = row.rhythmic;
        inside (p).sustainedSource() = row.sustained;
        inside (p).repetition() = row.repetition;
        inside (p).sparseness() = row.sparseness;
        EXPECT_EQ (p.getSourceDescription(), juce::String (row.text));
    }
}
