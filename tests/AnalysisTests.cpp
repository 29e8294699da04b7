// The listening analysis on synthetic fixtures that a host-like loop writes into the phrase
// memory through processBlock at 44.1 kHz.
#include "RecipeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace recipetest;

namespace
{
/** A kick drum at 120 BPM: a pitch-swept 50 Hz body decaying over about a tenth of a second. */
Signal kickLoop()
{
    return [] (long long n, float& l, float& r)
    {
        const double t = (double) (n % 22050) / rate;
        const double phase = twoPi * (50.0 * t + 120.0 * 0.03 * (1.0 - std::exp (-t / 0.03)));
        l = r = (float) (0.9 * std::exp (-t / 0.12) * std::sin (phase));
    };
}

Signal whiteNoise()
{
    auto random = std::make_shared<juce::Random> (1234);
    return [random] (long long, float& l, float& r)
    {
        l = random->nextFloat() - 0.5f;
        r = random->nextFloat() - 0.5f;
    };
}

struct FixtureRow
{
    const char* label;
    Signal (*make)();
    const char* character;
    int keyRoot;        // -1: not checked
    bool keyMinor;
    float stereoWidth;  // below 0: not checked
};

const FixtureRow fixtureRows[] = {
    { "silence", [] { return silence(); }, "SPARSE", -1, false, 0.0f },
    { "sine 440 Hz", [] { return sine (440.0); }, "REPETITIVE", 7, false, 0.0f },
    { "sine 220 Hz", [] { return sine (220.0); }, "REPETITIVE", 9, true, 0.0f },
    { "sine 440 Hz, left only", [] { return sine (440.0, 0.5f, false); }, "REPETITIVE", 7, false, 1.0f },
    { "kick loop", kickLoop, "RHYTHMIC", -1, false, 0.0f },
    { "quiet smooth 30 Hz", [] { return sine (30.0, 0.05f); }, "SUSTAINED", -1, false, 0.0f },
    { "white noise", whiteNoise, "MIXED", -1, false, -1.0f },
};

void PrintTo (const FixtureRow& row, std::ostream* os) { *os << row.label; }

class AnalysisOfFixture : public testing::TestWithParam<FixtureRow> {};
} // namespace

TEST_P (AnalysisOfFixture, ReadsTheCharacterKeyAndWidth)
{
    const auto& row = GetParam();
    Host host;
    host.useLightChain();
    host.play (6.2, row.make());

    auto& p = host.processor;
    p.analyseRecent();

    EXPECT_EQ (p.getSourceDescription(), juce::String (row.character));
    EXPECT_FALSE (inside (p).rhythmicSource().load() && inside (p).sustainedSource());
    if (row.keyRoot >= 0)
    {
        // The first confident analysis publishes its raw estimate.
        EXPECT_EQ (inside (p).keyRoot(), row.keyRoot);
        EXPECT_EQ (inside (p).keyMinor(), row.keyMinor);
        EXPECT_FLOAT_EQ (inside (p).keyConfidence().load(), 1.0f);
    }
    if (row.stereoWidth >= 0.0f)
    {
        EXPECT_NEAR (inside (p).stereoWidth(), row.stereoWidth, 1.0e-4f);
        EXPECT_LE (inside (p).stereoWidth(), 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (Fixtures, AnalysisOfFixture, testing::ValuesIn (fixtureRows),
                          [] (const testing::TestParamInfo<FixtureRow>& row)
                          {
                              return juce::String (row.param.label).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
                          });

TEST (Analysis, SilenceGivesTheDocumentedFigures)
{
    Host host;
    host.useLightChain();
    host.play (0.5, silence());
    auto& p = host.processor;
    p.analyseRecent();

    EXPECT_EQ (inside (p).recentRms(), 0.0f);
    EXPECT_EQ (inside (p).recentPeak(), 0.0f);
    EXPECT_EQ (inside (p).sparseness(), 1.0f);
    EXPECT_EQ (inside (p).repetition(), 0.5f);
    EXPECT_EQ (inside (p).onsetDensity(), 0.0f);
    EXPECT_FALSE (inside (p).rhythmicSource().load());
    EXPECT_FALSE (inside (p).sustainedSource());
    // No key is held yet, so the raw (empty) estimate is published.
    EXPECT_EQ (inside (p).keyConfidence().load(), 0.0f);
    EXPECT_EQ (inside (p).heldKeyRoot(), -1);
    EXPECT_EQ (p.getKeyDescription(), juce::String ("KEY: --"));
}

TEST (Analysis, AnEmptyMemoryChangesNothing)
{
    MarovaneAudioProcessor p;   // never prepared: the memory holds no samples
    inside (p).recentRms() = 0.3f;
    inside (p).repetition() = 0.9f;
    inside (p).keyConfidence() = 0.7f;
    inside (p).keyRoot() = 4;
    inside (p).heldKeyRoot() = 4;

    p.analyseRecent();

    EXPECT_EQ (inside (p).recentRms(), 0.3f);
    EXPECT_EQ (inside (p).repetition(), 0.9f);
    EXPECT_EQ (inside (p).keyConfidence().load(), 0.7f);
    EXPECT_EQ (inside (p).keyRoot(), 4);
    EXPECT_EQ (inside (p).heldKeyRoot(), 4);
}

TEST (Analysis, ABeatShorterThan64SamplesIsReadAs64)
{
    // At 100 Hz and 120 BPM the beat would be 50 samples. The memory repeats a random
    // pattern every 64 samples, which a 50-sample comparison would find unrelated.
    Host host (100.0);
    std::vector<float> pattern (64);
    juce::Random random (99);
    for (auto& v : pattern)
        v = random.nextFloat() - 0.5f;

    const Signal periodic = [pattern] (long long n, float& l, float& r) { l = r = pattern[(size_t) (n % 64)]; };
    host.play (30.0, periodic, 64);

    host.processor.analyseRecent();
    EXPECT_GT (inside (host.processor).repetition(), 0.99f);
}

TEST (Analysis, APendingClearIsReadAsSilenceAndKeepsTheHeldKey)
{
    Host host;
    host.useLightChain();
    host.play (6.2, sine (440.0));
    auto& p = host.processor;
    p.analyseRecent();
    ASSERT_EQ (p.getKeyDescription(), juce::String ("KEY: G 100%"));

    // The audio thread has not run since the clear: the memory still holds the sine.
    p.clearMemoryAndReset (false);
    EXPECT_EQ (inside (p).keyConfidence().load(), 0.0f);
    p.analyseRecent();

    EXPECT_EQ (inside (p).recentRms(), 0.0f);
    EXPECT_EQ (p.getSourceDescription(), juce::String ("SPARSE"));
    // The raw confidence is 0, so the key held from before the clear is published again.
    EXPECT_EQ (p.getKeyDescription(), juce::String ("KEY: G 100%"));
}

TEST (Analysis, ANewKeyNeedsThreeConfidentAnalysesInARow)
{
    Host host;
    host.useLightChain();
    auto& p = host.processor;

    host.play (6.2, sine (440.0));
    p.analyseRecent();
    EXPECT_EQ (inside (p).heldKeyRoot(), 7);
    EXPECT_EQ (inside (p).candidateStreak(), 1);

    host.play (6.2, sine (220.0));   // the last six seconds now read A minor

    struct Step { int root; bool minor; int streak; };
    const Step steps[] = { { 7, false, 1 }, { 7, false, 2 }, { 9, true, 3 } };
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE ("analysis " + std::to_string (i + 1) + " of A minor");
        p.analyseRecent();
        EXPECT_EQ (inside (p).keyRoot(), steps[i].root);
        EXPECT_EQ (inside (p).keyMinor(), steps[i].minor);
        EXPECT_EQ (inside (p).candidateKeyRoot(), 9);
        EXPECT_EQ (inside (p).candidateStreak(), steps[i].streak);
        EXPECT_EQ (inside (p).heldKeyRoot(), steps[i].root);
    }

    // An unconfident analysis keeps the held key and lowers the streak by one.
    host.play (6.2, silence());
    p.analyseRecent();
    EXPECT_EQ (inside (p).keyRoot(), 9);
    EXPECT_TRUE (inside (p).keyMinor());
    EXPECT_EQ (inside (p).candidateStreak(), 2);
    EXPECT_EQ (p.getKeyDescription(), juce::String ("KEY: Am 100%"));
}

TEST (Analysis, HeldConfidenceIsSmoothedWhileACandidateWaits)
{
    Host host;
    host.useLightChain();
    auto& p = host.processor;
    host.play (6.2, sine (220.0));
    inside (p).heldKeyRoot() = 2;            // D major held at 0.5 before this source
    inside (p).heldKeyMinor() = false;
    inside (p).heldKeyConfidence() = 0.5f;

    p.analyseRecent();            // a confident A minor: first time as candidate

    EXPECT_EQ (inside (p).keyRoot(), 2);
    EXPECT_FALSE (inside (p).keyMinor());
    EXPECT_FLOAT_EQ (inside (p).keyConfidence().load(), 0.85f * 0.5f + 0.15f * 1.0f);
}
