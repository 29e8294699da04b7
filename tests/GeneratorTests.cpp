// The recipe generator: the weighted strategy draw, the fixed order of draws and what
// follows from it. A processor that was never prepared has an empty memory, so its
// analysis leaves the results that a test sets untouched.
#include "RecipeTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <vector>

using Recipe = MarovaneAudioProcessor::Recipe;
using P = MarovaneAudioProcessor;

namespace
{
/** juce::Random's linear congruential step run backwards: a Random whose next nextInt()
    returns k, so that its next nextFloat() is k / 2^32. */
juce::Random randomWhoseNextIntIs (uint32_t k)
{
    // juce::Random advances its 48-bit state as state × multiplier + 11, keeps the low 48 bits,
    // and nextInt returns the state's top 32 bits. To make nextInt return k, the state after the
    // step must be k shifted left by 16.
    constexpr uint64_t multiplier = 0x5deece66dULL, mask = (1ULL << 48) - 1;
    uint64_t inverse = multiplier;   // Newton's iteration: the inverse modulo 2^64
    // An odd multiplier is its own inverse modulo 8. Each step doubles the number of correct low
    // bits (3, 6, 12, 24, 48, 96), so six steps cover all 64. The result also inverts the
    // multiplier modulo 2^48.
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - multiplier * inverse;
    // The low 16 bits of the wanted state never reach nextInt, so they are left zero.
    const uint64_t next = (uint64_t) k << 16;
    // Undoing the step: subtract the constant 11, then multiply by the inverse, all modulo 2^48.
    // The constructor takes this as the state before the step.
    return juce::Random ((juce::int64) (((next - 11) * inverse) & mask));
}

juce::Random randomWhoseNextFloatIs (double u)
{
    // Scales u to a 32-bit draw and clamps it into range. For example, u = 0.25 gives k =
    // 1073741824, so nextFloat gives 0.25. u = 1.0 or more clamps to 4294967295, which gives a
    // float just below 1.
    return randomWhoseNextIntIs ((uint32_t) juce::jlimit (0.0, 4294967295.0, u * 4294967296.0));
}

Recipe draw (P& p, uint32_t seed, bool evolve)
{
    // Only publishes the recipe. No audio block runs, so the recipe is read back from the
    // hand-over group's pending slot rather than from the one playing.
    p.makeRecipe (seed, evolve);
    return inside (p).handOverGroup().pending;
}

bool sameBits (const Recipe& a, const Recipe& b)
{
    // Adds an exact comparison of the three float levels' bit patterns to ==. Two recipes whose
    // levels differ in a last bit or in the sign of zero fail here even if == accepts them.
    return a == b && std::bit_cast<uint32_t> (a.mix) == std::bit_cast<uint32_t> (b.mix)
        && std::bit_cast<uint32_t> (a.intensity) == std::bit_cast<uint32_t> (b.intensity)
        && std::bit_cast<uint32_t> (a.feedback) == std::bit_cast<uint32_t> (b.feedback);
}

std::vector<uint32_t> testSeeds (int count)
{
    // Edge values of the 32-bit range come first: zero, the values around the sign bit, and the
    // top.
    std::vector<uint32_t> seeds { 0u, 1u, 2u, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu };
    // A fixed seed, so every run and every test uses the same list. Asking for fewer than seven
    // seeds still returns all seven edge values.
    juce::Random random (20240611);
    while ((int) seeds.size() < count)
        seeds.push_back ((uint32_t) random.nextInt());
    return seeds;
}

/** The analysis, wild amount, key, kept direction and slots a draw works from. */
struct Setting
{
    const char* label;
    float wild = 0.58f;
    bool rhythmic = false, sustained = false;
    float width = 0.2f, flux = 0.5f, repetition = 0.2f, sparseness = 0.2f;
    float keyConfidence = 0.0f;
    bool slotFilled = false;
    // Selects the kept seed below, and is passed as the evolve flag of each draw a test makes with
    // this setting.
    bool evolve = false;
    // The kept primary that an evolving draw reuses when its keep draw passes.
    int keptPrimary = 0;

    void applyTo (P& p) const
    {
        p.wildAmount = wild;
        inside (p).rhythmicSource() = rhythmic;
        inside (p).sustainedSource() = sustained;
        inside (p).stereoWidth() = width;
        inside (p).relativeFlux() = flux;
        inside (p).repetition() = repetition;
        inside (p).sparseness() = sparseness;
        inside (p).keyConfidence() = keyConfidence;
        // Only slot index 2 is marked. Its filled flag alone is what these tests vary.
        inside (p).slots()[2].filled = slotFilled;
        // Starts from the kept recipe already held, so only its primary and seed change. The
        // kept-active flag is passed back as it was.
        auto kept = p.getKeptRecipe();
        kept.primary = keptPrimary;
        kept.seed = evolve ? 77u : 1u;
        inside (p).setKeptDirection (kept, p.isKeptActive());
    }
};

// Aggregate order follows the fields: label, wild, rhythmic, sustained, width, flux, repetition,
// sparseness, key confidence, slot filled, evolve, kept primary. For example, "evolving" uses key
// confidence 0.6, evolve true and kept primary 7.
const Setting settings[] = {
    { "neutral" },
    { "quiet wild", 0.2f },
    { "rhythmic very wild", 0.9f, true, false, 0.2f, 0.8f, 0.2f, 0.2f, 0.9f },
    { "rhythmic wild", 0.8f, true },
    { "sustained with key", 0.7f, false, true, 0.1f, 0.5f, 0.2f, 0.2f, 0.31f },
    { "repetitive sparse with slot", 1.0f, false, false, 0.2f, 0.5f, 0.7f, 0.6f, 0.8f, true },
    { "evolving", 0.58f, false, false, 0.2f, 0.5f, 0.2f, 0.2f, 0.6f, false, true, 7 },
    { "evolving rhythmic", 0.95f, true, false, 0.1f, 0.9f, 0.9f, 0.9f, 1.0f, true, true, 2 },
};

// gtest calls this to show a parameter in failure output, so a failing setting is named by its
// label.
void PrintTo (const Setting& setting, std::ostream* os) { *os << setting.label; }

class GeneratorSetting : public testing::TestWithParam<Setting>
{
protected:
    // Each test gets a fresh processor with the setting already applied.
    void SetUp() override { GetParam().applyTo (p); }
    P p;
};

/** The documented order of draws, written out step by step as an oracle. The weighted
    choices come from the processor's own chooseWeightedStrategy, whose table is checked
    separately below. */
Recipe drawInDocumentedOrder (P& p, uint32_t seed, bool evolve, int keptPrimary)
{
    const int sliceDivisions[5] = { 4, 6, 8, 12, 16 };
    // The seed is widened as unsigned, so seeds at or above 0x80000000 stay positive 64-bit
    // values.
    juce::Random random ((juce::int64) (uint64_t) seed);
    // Wild is clamped into 0..1. For example, wild -0.5 counts as 0 and gives count 1, and wild
    // 1.7 counts as 1 and gives count 3.
    const float w = juce::jlimit (0.0f, 1.0f, p.wildAmount.load());
    const bool rhythmic = inside (p).rhythmicSource().load();
    const float key = inside (p).keyConfidence().load();

    Recipe r;
    r.seed = seed;
    r.count = w < 0.25f ? 1 : (w < 0.68f ? 2 : 3);
    // The keep value is drawn only when evolving. Without evolve, every later draw comes one step
    // earlier.
    const bool kept = evolve && random.nextFloat() < 0.72f;
    r.primary = kept ? keptPrimary : p.chooseWeightedStrategy (random, -1);
    // Secondary and tertiary both pass the primary as the exclusion.
    r.secondary = p.chooseWeightedStrategy (random, r.primary);
    // Each retry consumes another draw, so a tertiary that matches the secondary shifts every
    // later value.
    do
        r.tertiary = p.chooseWeightedStrategy (random, r.primary);
    while (r.tertiary == r.secondary);
    // The fluke value is drawn at a fixed position, before the cloud and shimmer draws, whether or
    // not it turns into a fluke.
    const float flukeValue = random.nextFloat();
    const bool bloomInFront = r.primary == P::bloom || r.secondary == P::bloom;
    // Because of short-circuiting, the cloud float is drawn only when BLOOM is not in front. At
    // wild 0.58 its chance is 0.26 × 0.58 + 0.14 = 0.2908.
    r.cloud = bloomInFront || random.nextFloat() < 0.26f * w + 0.14f;
    // Shimmer is decided, and its float drawn, only above key confidence 0.3. At or below 0.3,
    // shimmer keeps the recipe's default.
    if (key > 0.3f)
    {
        const bool spaceInFront = r.primary == P::space || r.secondary == P::space;
        r.shimmer = spaceInFront || random.nextFloat() < 0.2f * w + 0.09f;
    }
    // Both conditions are strict. At wild 0.35 no fluke occurs, and above it about one draw in
    // twenty is a fluke.
    r.fluke = w > 0.35f && flukeValue < 0.05f;
    if (r.fluke)
    {
        r.shimmer = r.shimmer || key > 0.3f;
        r.cloud = true;
    }
    else if (rhythmic && w > 0.82f && r.count == 3)
    {
        // The cap applies only when there is no fluke, so a fluke keeps count 3.
        r.count = 2;
    }
    // nextInt(5) picks one of the five divisions with equal odds.
    r.sliceDiv = sliceDivisions[random.nextInt (5)];
    if (rhythmic && w > 0.82f)
        r.sliceDiv = std::min (r.sliceDiv, 12);
    // nextInt(sliceDiv − 1) + 1 gives a rotation from 1 to sliceDiv − 1. For example, sliceDiv 4
    // gives 1, 2 or 3.
    r.rotation = random.nextInt ((r.sliceDiv < 3 ? 2 : r.sliceDiv) - 1) + 1;
    // A rhythmic source takes its levels from at most wild 0.82.
    const float m = rhythmic ? std::min (w, 0.82f) : w;
    // At the default wild 0.58: mix 0.27 × 0.58 + 0.48 = 0.6366, and feedback 0.22 × 0.58 + 0.15 =
    // 0.2776.
    r.mix = 0.27f * m + 0.48f;
    r.feedback = 0.22f * m + 0.15f;
    // Rhythmic at wild 0.9: m = 0.82, so mix 0.7014 is capped to 0.7 and feedback 0.3304 is capped
    // to 0.3.
    if (w > 0.78f && rhythmic)
    {
        r.mix = std::min (r.mix, 0.7f);
        r.feedback = std::min (r.feedback, 0.3f);
    }
    // Intensity is never capped. At wild 0.58 it is 0.692, and rhythmic at wild 0.9 it is 0.788.
    r.intensity = 0.4f * m + 0.46f;
    return r;
}
} // namespace

//==============================================================================
TEST (GeneratorRandom, CraftedRandomGivesTheWantedDraw)
{
    // The crafted generators the weight tests rely on really give the wanted draws.
    EXPECT_EQ (randomWhoseNextIntIs (123456789u).nextInt(), 123456789);
    // A zero state gives nextInt 0, and nextFloat turns that into exactly 0.
    EXPECT_EQ (randomWhoseNextIntIs (0u).nextFloat(), 0.0f);
    EXPECT_NEAR (randomWhoseNextFloatIs (0.25).nextFloat(), 0.25f, 1.0e-7f);
}

//==============================================================================
struct WeightRow
{
    const char* label;
    Setting setting;
    // Indexed by strategy number, 0 to 8.
    std::array<float, 9> weights;   // REARRANGE .. MEMORY
};

void PrintTo (const WeightRow& row, std::ostream* os) { *os << row.label; }

class WeightedStrategyTable : public testing::TestWithParam<WeightRow> {};

TEST_P (WeightedStrategyTable, EveryStrategyOwnsItsShareOfTheDraw)
{
    const auto& row = GetParam();
    P p;
    row.setting.applyTo (p);

    // -1, 9 and -7 lie outside 0..8 and exclude nothing. 0, 5 and 8 each remove one strategy's
    // weight.
    for (int excluded : { -1, 0, 5, 8, 9, -7 })
    {
        auto weights = row.weights;
        if (excluded >= 0 && excluded < 9)
            weights[(size_t) excluded] = 0.0f;
        double total = 0.0;
        for (float w : weights)
            total += w;

        double before = 0.0;
        for (int i = 0; i < 9; ++i)
        {
            // Strategy i owns the share from before to after on the running total.
            const double after = before + weights[(size_t) i];
            // An excluded strategy has no share and must never be drawn, so only strategies with
            // weight above zero are probed.
            if (weights[(size_t) i] > 0.0f)
            {
                SCOPED_TRACE ("excluded " + std::to_string (excluded) + ", strategy " + std::to_string (i));
                // Just inside both ends of the strategy's share, and its middle.
                for (double x : { before + 0.01, 0.5 * (before + after), after - 0.01 })
                {
                    // For example, in the neutral row with nothing excluded, the total is 8.65.
                    // Strategy 8 owns 8 to 8.65, so the probe at 8.01 feeds a draw of 8.01 / 8.65,
                    // about 0.926.
                    auto random = randomWhoseNextFloatIs (x / total);
                    EXPECT_EQ (p.chooseWeightedStrategy (random, excluded), i) << "at " << x << " of " << total;
                }
            }
            before = after;
        }
    }
}

const WeightRow weightRows[] = {
    { "neutral", { "" }, { 1, 1, 1, 1, 1, 1, 1, 1, 0.65f } },
    { "thresholds not crossed", { "", 0.58f, false, false, 0.18f, 0.68f, 0.62f, 0.55f },
      { 1, 1, 1, 1, 1, 1, 1, 1, 0.65f } },
    { "rhythmic", { "", 0.58f, true }, { 2.7f, 1.7f, 0.55f, 1, 1, 1, 2.3f, 2.1f, 0.65f } },
    { "sustained", { "", 0.58f, false, true }, { 0.55f, 1, 2.7f, 2.1f, 1.5f, 2.2f, 1, 0.65f, 0.65f } },
    { "narrow", { "", 0.58f, false, false, 0.17f }, { 1, 1, 1, 1, 1, 2, 1, 1, 0.65f } },
    { "busy", { "", 0.58f, false, false, 0.2f, 0.69f }, { 1, 1, 1, 1, 2, 1, 1, 1, 0.65f } },
    { "repetitive", { "", 0.58f, false, false, 0.2f, 0.5f, 0.63f }, { 2.2f, 1.8f, 1, 1, 1, 1, 1, 1, 1.85f } },
    { "sparse", { "", 0.58f, false, false, 0.2f, 0.5f, 0.2f, 0.56f }, { 1, 1.7f, 1.8f, 1, 1, 1, 1, 1, 0.65f } },
    { "a slot filled", { "", 0.58f, false, false, 0.2f, 0.5f, 0.2f, 0.2f, 0.0f, true },
      { 1, 1, 1, 1, 1, 1, 1, 1, 1.65f } },
    { "repetitive with a slot filled", { "", 0.58f, false, false, 0.2f, 0.5f, 0.7f, 0.2f, 0.0f, true },
      { 2.2f, 1.8f, 1, 1, 1, 1, 1, 1, 1.65f } },
    { "sustained with every rule", { "", 0.58f, false, true, 0.1f, 0.9f, 0.9f, 0.9f },
      { 1.75f, 2.5f, 3.5f, 2.1f, 2.5f, 3.2f, 1, 0.65f, 1.85f } },
};

INSTANTIATE_TEST_SUITE_P (Rows, WeightedStrategyTable, testing::ValuesIn (weightRows),
                          [] (const testing::TestParamInfo<WeightRow>& row)
                          {
                              // gtest names may not contain spaces, so labels become names with
                              // underscores.
                              return juce::String (row.param.label).replaceCharacter (' ', '_').toStdString();
                          });

TEST (GeneratorWeightedDraw, AZeroDrawReturnsTheFirstStrategyEvenWhenItIsExcluded)
{
    P p;
    auto random = randomWhoseNextIntIs (0u);
    // A draw of exactly zero lands on strategy 0 even when strategy 0 is the exclusion. That is
    // why the range test relies on its seeds never drawing zero.
    EXPECT_EQ (p.chooseWeightedStrategy (random, 0), 0);
    auto other = randomWhoseNextIntIs (0u);
    EXPECT_EQ (p.chooseWeightedStrategy (other, 3), 0);
}

TEST (GeneratorWeightedDraw, MakesExactlyOneDraw)
{
    P p;
    juce::Random used (42), reference (42);
    p.chooseWeightedStrategy (used, 4);
    // The reference consumes one float, so the next ints match only if the weighted choice
    // consumed exactly one.
    reference.nextFloat();
    EXPECT_EQ (used.nextInt(), reference.nextInt());
}

//==============================================================================
TEST_P (GeneratorSetting, MatchesTheDocumentedDrawOrder)
{
    const auto& setting = GetParam();
    // ASSERT stops at the first seed that differs, so a broken order reports one seed instead of
    // hundreds.
    for (uint32_t seed : testSeeds (400))
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        const Recipe expected = drawInDocumentedOrder (p, seed, setting.evolve, setting.keptPrimary);
        ASSERT_TRUE (sameBits (draw (p, seed, setting.evolve), expected));
    }
}

TEST_P (GeneratorSetting, SameInputsGiveBitIdenticalRecipes)
{
    P other;
    GetParam().applyTo (other);
    for (uint32_t seed : testSeeds (60))
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        const Recipe first = draw (p, seed, GetParam().evolve);
        // The same processor drawing twice shows that a draw leaves no state behind that changes
        // the next draw.
        EXPECT_TRUE (sameBits (first, draw (p, seed, GetParam().evolve)));
        // A second processor with the same setting must agree bit for bit.
        EXPECT_TRUE (sameBits (first, draw (other, seed, GetParam().evolve)));
    }
}

TEST_P (GeneratorSetting, RecipesStayWithinTheirRanges)
{
    const auto& setting = GetParam();
    const int sliceDivisions[] = { 4, 6, 8, 12, 16 };
    for (uint32_t seed : testSeeds (1500))
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        const Recipe r = draw (p, seed, setting.evolve);
        EXPECT_NE (r.tertiary, r.secondary);
        EXPECT_NE (r.tertiary, r.primary);   // no zero draw among these seeds
        EXPECT_NE (r.secondary, r.primary);
        EXPECT_NE (std::find (std::begin (sliceDivisions), std::end (sliceDivisions), r.sliceDiv), std::end (sliceDivisions));
        EXPECT_GE (r.rotation, 1);
        EXPECT_LE (r.rotation, r.sliceDiv - 1);
        // BLOOM in front or a fluke always forces CLOUD.
        if (r.primary == P::bloom || r.secondary == P::bloom || r.fluke)
        {
            EXPECT_TRUE (r.cloud);
        }
        // Shimmer is only ever set inside the branch for key confidence above 0.3, so settings at
        // or below it never show it.
        if (setting.keyConfidence <= 0.3f)
        {
            EXPECT_FALSE (r.shimmer);
        }
        else if (r.primary == P::space || r.secondary == P::space || r.fluke)
        {
            EXPECT_TRUE (r.shimmer);
        }
        if (setting.rhythmic && setting.wild > 0.82f)
        {
            EXPECT_LE (r.sliceDiv, 12);
            // Wild above 0.82 is already at or above 0.68, so count starts at 3. The tamed count
            // is 2, and a fluke keeps 3.
            EXPECT_EQ (r.count, r.fluke ? 3 : 2);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, GeneratorSetting, testing::ValuesIn (settings),
                          [] (const testing::TestParamInfo<Setting>& row)
                          {
                              return juce::String (row.param.label).replaceCharacter (' ', '_').toStdString();
                          });

//==============================================================================
TEST (Generator, CountFollowsTheWildAmount)
{
    struct Row { float wild; int count; };
    // The boundaries 0.25 and 0.68 count upward. Values outside 0..1 are clamped first.
    const Row rows[] = { { -0.5f, 1 }, { 0.0f, 1 }, { 0.2499f, 1 }, { 0.25f, 2 }, { 0.58f, 2 },
                         { 0.6799f, 2 }, { 0.68f, 3 }, { 1.0f, 3 }, { 1.7f, 3 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE ("wild " + std::to_string (row.wild));
        P p;
        p.wildAmount = row.wild;
        for (uint32_t seed : testSeeds (200))
        {
            const Recipe r = draw (p, seed, false);
            if (! r.fluke)
            {
                ASSERT_EQ (r.count, row.count);
            }
        }
    }
}

TEST (Generator, DefaultWildGivesTheDocumentedLevels)
{
    P p;   // wild 0.58, source not rhythmic
    // Any seed gives the same levels, because mix, feedback and intensity depend only on wild and
    // rhythm.
    const Recipe r = draw (p, 12345u, false);
    EXPECT_EQ (r.count, 2);
    EXPECT_NEAR (r.mix, 0.6366f, 1.0e-6f);
    EXPECT_NEAR (r.feedback, 0.2776f, 1.0e-6f);
    EXPECT_NEAR (r.intensity, 0.692f, 1.0e-6f);
}

TEST (Generator, AVeryWildRhythmicSourceIsTamed)
{
    struct Row { float wild; bool rhythmic; bool capsCountAndSlices; float mix, feedback, intensity; };
    // Wild 0.8 rhythmic: mix 0.696 stays under 0.7, feedback 0.326 becomes 0.3, intensity 0.78.
    // Wild 0.9 non-rhythmic: mix 0.723, feedback 0.348, intensity 0.82, nothing capped.
    const Row rows[] = {
        { 0.9f, true, true, 0.7f, 0.3f, 0.788f },
        { 0.8f, true, false, 0.696f, 0.3f, 0.78f },     // above 0.78 only mix and feedback are capped
        { 0.9f, false, false, 0.723f, 0.348f, 0.82f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE ("wild " + std::to_string (row.wild) + (row.rhythmic ? " rhythmic" : ""));
        P p;
        p.wildAmount = row.wild;
        inside (p).rhythmicSource() = row.rhythmic;
        // A count of 3 without a fluke, or a division of 16, shows that nothing was capped.
        bool sawThree = false, sawSixteen = false;
        for (uint32_t seed : testSeeds (400))
        {
            const Recipe r = draw (p, seed, false);
            EXPECT_NEAR (r.mix, row.mix, 1.0e-6f);
            EXPECT_NEAR (r.feedback, row.feedback, 1.0e-6f);
            EXPECT_NEAR (r.intensity, row.intensity, 1.0e-6f);
            sawThree = sawThree || (r.count == 3 && ! r.fluke);
            sawSixteen = sawSixteen || r.sliceDiv == 16;
        }
        EXPECT_EQ (sawThree, ! row.capsCountAndSlices);
        EXPECT_EQ (sawSixteen, ! row.capsCountAndSlices);
    }
}

TEST (Generator, FlukesNeedAWildAmountAbove035)
{
    struct Row { float wild; bool flukesPossible; };
    // 0.35 itself is not above the threshold.
    for (const Row row : { Row { 0.35f, false }, Row { 0.36f, true }, Row { 1.0f, true } })
    {
        SCOPED_TRACE ("wild " + std::to_string (row.wild));
        P p;
        p.wildAmount = row.wild;
        int flukes = 0;
        const auto seeds = testSeeds (2000);
        for (uint32_t seed : seeds)
            flukes += draw (p, seed, false).fluke ? 1 : 0;
        if (row.flukesPossible)
        {
            // A fluke needs its float below 0.05, so about 100 of 2000 draws are expected.
            EXPECT_GT (flukes, 50);    // about one draw in twenty
            EXPECT_LT (flukes, 150);
        }
        else
        {
            EXPECT_EQ (flukes, 0);
        }
    }
}

TEST (Generator, ShimmerOnlyWithAKeyConfidenceAbove03)
{
    // A sustained, narrow source weighs SPACE heavily, and SPACE in front brings SHIMMER.
    for (float key : { 0.0f, 0.3f, 0.3001f, 1.0f })
    {
        // 0.3 itself is not above the threshold and must give no shimmer.
        SCOPED_TRACE ("key confidence " + std::to_string (key));
        P p;
        p.wildAmount = 1.0f;
        inside (p).sustainedSource() = true;
        inside (p).stereoWidth() = 0.1f;
        inside (p).keyConfidence() = key;
        int shimmers = 0, spaceInFront = 0;
        for (uint32_t seed : testSeeds (600))
        {
            const Recipe r = draw (p, seed, false);
            shimmers += r.shimmer ? 1 : 0;
            spaceInFront += (r.primary == P::space || r.secondary == P::space) ? 1 : 0;
        }
        if (key <= 0.3f)
            EXPECT_EQ (shimmers, 0);
        else
            EXPECT_GE (shimmers, spaceInFront);
        // Checks that SPACE was really drawn in front, so the shimmer counts above are not empty
        // by chance.
        EXPECT_GT (spaceInFront, 0);
    }
}

TEST (Generator, EvolvingKeepsTheKeptPrimaryOrDrawsAfresh)
{
    P p;
    Recipe direction;
    direction.seed = 99u;
    direction.primary = P::negativeSpace;
    inside (p).setKeptDirection (direction, false);
    int kept = 0, redrawn = 0, differing = 0;
    for (uint32_t seed : testSeeds (500))
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        // The keep value is the first float of a Random seeded like the draw's own, so this
        // reproduces the draw's decision.
        const bool keepPasses = juce::Random ((juce::int64) (uint64_t) seed).nextFloat() < 0.72f;
        const Recipe evolved = draw (p, seed, true);
        const Recipe fresh = draw (p, seed, false);
        if (keepPasses)
        {
            ++kept;
            EXPECT_EQ (evolved.primary, P::negativeSpace);
        }
        else
        {
            // The keep value is drawn either way, so every later draw moves on by one and
            // the recipe differs from the one the same seed gives without evolving (but for
            // the odd run of draws that happens to land alike).
            ++redrawn;
            // The same processor draws both ways, so the only difference is the evolve flag.
            differing += evolved == fresh ? 0 : 1;
        }
    }
    EXPECT_GT (kept, 0);
    EXPECT_GT (redrawn, 0);
    // At least nine in ten redrawn recipes must differ from the fresh ones.
    EXPECT_GE (differing, redrawn * 9 / 10);
}

TEST (Generator, PublishesForTheNextBlockAndKeepsTheOldRecipeForUndo)
{
    P p;
    Recipe playing;
    playing.primary = P::drift;
    playing.seed = 4242u;
    p.replaceCurrentRecipe (playing);

    const Recipe first = draw (p, 1000u, false);
    // Pending for the next block, while the playing recipe stays current.
    EXPECT_TRUE (p.isRecipePending());
    EXPECT_EQ (p.getCurrentRecipe(), playing);
    EXPECT_EQ (p.getPreviousRecipe(), playing);
    // A new recipe asks for the level target to be reset, but not the level gain.
    EXPECT_TRUE (inside (p).handOverGroup().requests.resetLevelTarget);
    EXPECT_FALSE (inside (p).handOverGroup().requests.resetLevelGain);
    EXPECT_FALSE (p.isEngaged());

    // A second recipe before the audio thread ran: only it waits, UNDO still has `playing`.
    const Recipe second = draw (p, 2000u, false);
    // The second draw replaces the pending one.
    EXPECT_FALSE (first == second);
    // Previous still names the recipe that played, not the first draw that never played.
    EXPECT_EQ (p.getPreviousRecipe(), playing);
}

TEST (Generator, ReproducibleFromRecordedAudio)
{
    // The draw's own analysis (key hold included) sees the same memory twice.
    recipetest::Host host;
    host.useLightChain();
    host.play (6.2, recipetest::sine (440.0));
    auto& p = host.processor;

    const Recipe first = draw (p, 31337u, false);
    // Over six seconds of a steady 440 Hz sine, the analysis finds a key, so the shimmer branch is
    // taken.
    EXPECT_GT (inside (p).keyConfidence().load(), 0.3f);
    // The second draw reruns the analysis on the same memory and must give the same bits.
    EXPECT_TRUE (sameBits (first, draw (p, 31337u, false)));
}
