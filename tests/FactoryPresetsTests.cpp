// The twelve built-in starting points.
#include "RecipeTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using Recipe = MarovaneAudioProcessor::Recipe;
using P = MarovaneAudioProcessor;

namespace
{
// One expected factory row: the recipe fields the preset must install, plus its display name and
// the wild amount it sets.
struct StartingPoint
{
    const char* name;
    uint32_t seed;
    int primary, secondary, tertiary, count;
    float wild, mix, intensity, feedback;
    int sliceDiv, rotation;
    bool cloud, shimmer;
};

// Row order matches the index given to loadFactoryPreset and the order of getFactoryPresetNames.
const StartingPoint startingPoints[] = {
    { "Gentle Rearranger", 5308416, 0, 1, 5, 2, 0.28f, 0.5848f, 0.5584f, 0.1848f, 6, 1, false, false },
    { "Ghost Groove", 5316335, 1, 0, 5, 2, 0.42f, 0.6072f, 0.5976f, 0.2072f, 6, 2, false, false },
    { "Broken Tape Memory", 5324254, 8, 4, 5, 2, 0.48f, 0.6168f, 0.6144f, 0.2168f, 6, 3, false, false },
    { "Ambient Bloom", 5332173, 2, 5, 5, 2, 0.38f, 0.6008f, 0.5864f, 0.2008f, 6, 4, true, false },
    { "Rhythmic Fracture", 5340092, 6, 0, 5, 2, 0.58f, 0.6328f, 0.6424f, 0.2328f, 8, 5, false, false },
    { "Negative Space", 5348011, 7, 1, 5, 2, 0.50f, 0.6200f, 0.6200f, 0.2200f, 6, 1, false, false },
    { "Clouded Memory", 5355930, 8, 2, 5, 2, 0.55f, 0.6280f, 0.6340f, 0.2280f, 6, 2, true, false },
    { "Shimmer Drift", 5363849, 5, 3, 5, 2, 0.46f, 0.6136f, 0.6088f, 0.2136f, 6, 3, false, true },
    { "Soft Patina", 5371768, 4, 3, 5, 2, 0.34f, 0.5944f, 0.5752f, 0.1944f, 6, 4, false, false },
    { "Spatial Echoes", 5379687, 5, 1, 5, 2, 0.40f, 0.6040f, 0.5920f, 0.2040f, 6, 5, false, true },
    { "Memory Mosaic", 5387606, 0, 8, 5, 2, 0.62f, 0.6392f, 0.6536f, 0.2392f, 6, 1, false, false },
    { "Controlled Chaos", 5395525, 6, 8, 5, 3, 0.78f, 0.6648f, 0.6984f, 0.2648f, 12, 1, true, true },
};

class FactoryStartingPoint : public testing::TestWithParam<int> {};
} // namespace

TEST_P (FactoryStartingPoint, InstallsItsRowAsTheKeptDirection)
{
    const int index = GetParam();
    const auto& row = startingPoints[index];
    P p;
    // A recipe that differs from every row, installed first so the test can check that it becomes
    // the previous recipe.
    const Recipe before { 321u, P::drift, P::age, P::bloom, 1 };
    p.replaceCurrentRecipe (before);

    EXPECT_EQ (p.getFactoryPresetNames()[index], juce::String (row.name));
    ASSERT_TRUE (p.loadFactoryPreset (index));

    // The pending recipe and its requests are read before any block runs, which is where the
    // hand-over would apply them.
    const auto handedOver = inside (p).handOverGroup();
    const Recipe installed = handedOver.pending;
    EXPECT_FALSE (handedOver.requests.resetLevelGain);   // no fresh start, no level reset
    EXPECT_FALSE (handedOver.requests.resetLevelTarget);
    EXPECT_EQ (installed.seed, row.seed);
    EXPECT_EQ (installed.primary, row.primary);
    EXPECT_EQ (installed.secondary, row.secondary);
    EXPECT_EQ (installed.tertiary, row.tertiary);
    EXPECT_EQ (installed.count, row.count);
    // Float fields are compared within 0.00005, while the wild amount below is compared exactly.
    EXPECT_NEAR (installed.mix, row.mix, 0.00005f);
    EXPECT_NEAR (installed.intensity, row.intensity, 0.00005f);
    EXPECT_NEAR (installed.feedback, row.feedback, 0.00005f);
    EXPECT_EQ (installed.sliceDiv, row.sliceDiv);
    EXPECT_EQ (installed.rotation, row.rotation);
    EXPECT_EQ (installed.cloud, row.cloud);
    EXPECT_EQ (installed.shimmer, row.shimmer);
    EXPECT_FALSE (installed.fluke);

    EXPECT_TRUE (p.isRecipePending());
    EXPECT_EQ (p.getPreviousRecipe(), before);
    EXPECT_EQ (p.wildAmount.load(), row.wild);
    EXPECT_EQ (p.getPresetName(), juce::String (row.name));
    EXPECT_EQ (p.getKeptRecipe(), installed);
    EXPECT_TRUE (p.isKeptActive());
    EXPECT_TRUE (p.isEngaged());
    EXPECT_EQ (p.getStatus(), "FACTORY STARTING POINT: " + juce::String (row.name));
}

// The range is half-open, so indices 0 to 11 cover all twelve rows.
INSTANTIATE_TEST_SUITE_P (AllTwelve, FactoryStartingPoint, testing::Range (0, 12));

TEST (FactoryStartingPoints, TwelveNamesInOrder)
{
    P p;
    const auto names = p.getFactoryPresetNames();
    ASSERT_EQ (names.size(), 12);
    EXPECT_EQ (names[0], juce::String ("Gentle Rearranger"));
    EXPECT_EQ (names[11], juce::String ("Controlled Chaos"));
}

TEST (FactoryStartingPoints, AnIndexOutOfRangeChangesNothing)
{
    // Negative, just past the end, far out and the extreme int values must each be refused. They
    // leave the default status, wild amount 0.58 and preset name.
    for (int index : { -1, 12, 1000, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (index);
        P p;
        EXPECT_FALSE (p.loadFactoryPreset (index));
        EXPECT_EQ (p.getStatus(), juce::String ("LISTENING..."));
        EXPECT_FALSE (p.isRecipePending());
        EXPECT_FALSE (p.isEngaged());
        EXPECT_FALSE (p.isKeptActive());
        EXPECT_EQ (p.wildAmount.load(), 0.58f);
        EXPECT_EQ (p.getPresetName(), juce::String ("ADAPTIVE"));
    }
}

TEST (FactoryStartingPoints, ControlledChaosPlaysItsWholeChain)
{
    recipetest::Host host;
    auto& p = host.processor;
    // Row 11 chains strategies 6, 8 and 5 with count 3 and has both cloud and shimmer on, so all
    // five stages should appear in the description.
    ASSERT_TRUE (p.loadFactoryPreset (11));
    host.takeOver();
    EXPECT_EQ (p.getChainDescription(), juce::String ("FRACTURE > MEMORY > SPACE > CLOUD > SHIMMER"));
    EXPECT_EQ (p.wildAmount.load(), 0.78f);
}

TEST (FactoryStartingPoints, LoadingTwiceMakesItTheRecipeUndoReturnsTo)
{
    recipetest::Host host;
    auto& p = host.processor;
    p.loadFactoryPreset (4);
    host.takeOver();
    const Recipe first = p.getCurrentRecipe();
    // Loading the same preset again makes the recipe now playing the previous one, which undo then
    // brings back.
    p.loadFactoryPreset (4);
    EXPECT_EQ (p.getPreviousRecipe(), first);
    host.takeOver();

    p.undo();
    EXPECT_EQ (p.getCurrentRecipe(), first);
}

TEST (FactoryStartingPoints, AgainEvolvesTheStartingPoint)
{
    recipetest::Host host;
    host.useLightChain();
    auto& p = host.processor;
    p.loadFactoryPreset (2);
    host.takeOver();
    // After a factory preset, again reports that it is evolving the kept idea, and the preset name
    // stays unchanged.
    p.again();
    EXPECT_EQ (p.getStatus(), juce::String ("EVOLVING KEPT IDEA"));
    EXPECT_EQ (p.getPresetName(), juce::String ("Broken Tape Memory"));
}
