// CLEAR MEMORY: forget what was heard and made, as if the plug-in had just been loaded.
#include "RecipeTestSupport.h"
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

using namespace recipetest;
using Recipe = MarovaneAudioProcessor::Recipe;
using P = MarovaneAudioProcessor;

namespace
{
/** A processor that has heard a tone, made and kept a recipe, and filled slot B. */
void makeHistory (Host& host)
{
    auto& p = host.processor;
    host.useLightChain();
    host.play (6.2, sine (440.0));
    p.wildAmount = 0.9f;
    p.trigger();
    host.takeOver();
    host.play (0.2, sine (440.0));
    p.keep();
    p.trigger();                       // left pending: the clear must drop it
    ASSERT_TRUE (p.captureSlot (1));
}
} // namespace

TEST (Clear, ForgetsEverythingButTheKeyHoldTheWildAmountAndTheSlots)
{
    Host host;
    makeHistory (host);
    auto& p = host.processor;
    const int heldRoot = inside (p).heldKeyRoot();
    const float heldConfidence = inside (p).heldKeyConfidence();
    const int streak = inside (p).candidateStreak();
    const Recipe slotRecipe = inside (p).slots()[1].recipe;
    ASSERT_EQ (heldRoot, 7);

    p.clearMemoryAndReset (false);

    EXPECT_EQ (p.getStatus(), juce::String ("CLEARED - LISTENING FOR NEW SOURCE"));
    EXPECT_EQ (p.getCurrentRecipe(), Recipe());
    EXPECT_EQ (p.getPreviousRecipe(), Recipe());
    EXPECT_EQ (p.getKeptRecipe(), Recipe());
    EXPECT_FALSE (p.isRecipePending());
    EXPECT_FALSE (p.isKeptActive());
    EXPECT_FALSE (p.isEngaged());
    EXPECT_EQ (p.getPresetName(), juce::String ("ADAPTIVE"));

    EXPECT_EQ (inside (p).recentRms(), 0.1f);
    EXPECT_EQ (inside (p).recentPeak(), 0.1f);
    EXPECT_EQ (inside (p).onsetDensity(), 0.2f);
    EXPECT_EQ (inside (p).relativeFlux(), 0.5f);
    EXPECT_EQ (inside (p).stereoWidth(), 0.2f);
    EXPECT_EQ (inside (p).fluxLevel(), 0.2f);
    EXPECT_EQ (inside (p).repetition(), 0.2f);
    EXPECT_EQ (inside (p).sparseness(), 0.2f);
    EXPECT_EQ (inside (p).keyConfidence().load(), 0.0f);
    EXPECT_EQ (inside (p).keyRoot(), 0);
    EXPECT_TRUE (inside (p).keyMinor());
    EXPECT_FALSE (inside (p).rhythmicSource().load());
    EXPECT_FALSE (inside (p).sustainedSource());
    EXPECT_EQ (p.getSourceDescription(), juce::String ("MIXED"));
    EXPECT_EQ (p.getKeyDescription(), juce::String ("KEY: --"));
    EXPECT_EQ (p.getChainDescription(), juce::String ("REARRANGE > GHOST"));

    EXPECT_EQ (inside (p).heldKeyRoot(), heldRoot);
    EXPECT_EQ (inside (p).heldKeyConfidence(), heldConfidence);
    EXPECT_EQ (inside (p).candidateStreak(), streak);
    EXPECT_EQ (p.wildAmount.load(), 0.9f);
    EXPECT_TRUE (p.slotFilled (1));
    EXPECT_EQ (inside (p).slots()[1].recipe, slotRecipe);
}

TEST (Clear, TheNextBlockStartsFromSilenceAndPassesTheInputDry)
{
    Host host;
    makeHistory (host);
    auto& p = host.processor;
    const float k = 0.35f;   // the output smoother at a wild amount above 0.85

    p.clearMemoryAndReset (false);
    const int blockSize = 512;
    host.playSamples (blockSize, sine (440.0, 0.8f));

    // The dry input through the output stage, from a smoother at rest.
    float smooth = 0.0f;
    for (int i = 0; i < blockSize; ++i)
    {
        float l, r;
        sine (440.0, 0.8f) (host.position - blockSize + i, l, r);
        smooth += (l - smooth) * k;
        const float expected = juce::jlimit (-0.9f, 0.9f, std::tanh (0.84f * smooth) / 0.6858091f);
        ASSERT_NEAR (host.buffer.getSample (0, i), expected, 1.0e-6f) << "sample " << i;
        ASSERT_NEAR (host.buffer.getSample (1, i), expected, 1.0e-6f) << "sample " << i;
    }

    // Only this block has been written since the clear.
    EXPECT_EQ (inside (p).memoryWritePos(), blockSize);
    EXPECT_EQ (inside (p).outputHistoryWritePos().load(), blockSize);
    EXPECT_EQ (inside (p).beatPhase(), blockSize);
    // What came before it reads as silence: the memory behind this block, the history in a
    // capture, and the feedback line, of which only this block counts as written.
    const int length = inside (p).phraseMemory().getNumSamples();
    for (int delay = blockSize + 1; delay < length; delay += 97)
        ASSERT_EQ (p.readMemory (delay % 2, delay), 0.0f) << "delay " << delay;
    ASSERT_TRUE (p.captureSlot (2));
    const auto& captured = inside (p).slots()[2].audio;
    EXPECT_GT (captured.getMagnitude (captured.getNumSamples() - blockSize, blockSize), 0.1f);
    EXPECT_EQ (captured.getMagnitude (0, captured.getNumSamples() - blockSize), 0.0f);
    EXPECT_EQ (inside (p).feedbackWritten(), blockSize);
    EXPECT_EQ (inside (p).switchFadeRemaining(), 0);
    EXPECT_EQ (p.getCurrentRecipe(), Recipe());   // the pending recipe was dropped
    EXPECT_EQ (inside (p).tempoBpm().load(), 120.0);
}

TEST (Clear, WithSlotsEmptiesAllFour)
{
    Host host;
    auto& p = host.processor;
    host.play (0.3, sine (440.0));
    for (int slot = 0; slot < 4; ++slot)
        ASSERT_TRUE (p.captureSlot (slot));

    p.clearMemoryAndReset (true);

    for (int slot = 0; slot < 4; ++slot)
    {
        SCOPED_TRACE (slot);
        EXPECT_FALSE (p.slotFilled (slot));
        EXPECT_FALSE (p.recallSlot (slot));
        EXPECT_EQ (p.getSlotWavePeak (slot, 0), 0.0f);
        EXPECT_EQ (inside (p).slots()[(size_t) slot].audio.getNumSamples(), 0);
        EXPECT_EQ (inside (p).slots()[(size_t) slot].recipe, Recipe());
    }
}

TEST (Clear, UndoAndAgainAfterAClearFindTheDefaults)
{
    Host host;
    makeHistory (host);
    auto& p = host.processor;
    p.clearMemoryAndReset (true);
    host.takeOver();

    p.undo();
    EXPECT_EQ (p.getCurrentRecipe(), Recipe());
    p.again();
    EXPECT_EQ (p.getStatus(), juce::String ("NEW VARIATION READY"));
}

//==============================================================================
// A clear writes nothing over the rings: it marks what they hold as forgotten. Every reader
// must then answer silence for it, at every delay, on both engines, until it is overwritten.
namespace
{
using marovane::test::Engine;

/** Loud noise, a hash of the frame: anything of it that comes back after a clear is heard. */
float loudNoise (int frame, int channel)
{
    uint32_t h = (uint32_t) frame * 747796405u + (uint32_t) channel * 2891336453u + 99u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return 0.9f * ((float) (h & 0xffff) / 32768.0f - 1.0f);
}

Recipe chainOfThree (int a, int b, int c)
{
    Recipe r;
    r.primary = a;
    r.secondary = b;
    r.tertiary = c;
    r.count = 3;
    r.cloud = r.shimmer = true;
    r.feedback = 1.0f;
    r.seed = 14u;   // MEMORY reads 16 bars back: at 40 bpm, past the memory's length
    return r;
}
} // namespace

class ClearForgets : public testing::TestWithParam<Engine> {};

TEST_P (ClearForgets, NothingHeardBeforeComesBackAtAnyDelayWhileWhatFollowsPlays)
{
    // At 1000 Hz the memory is 64,000 frames and the feedback line and history 8,000; at 40
    // bpm a bar is 6,000 frames, so the readers reach across the whole memory.
    constexpr double rate = 1000.0;
    constexpr int blockSize = 250;
    const Recipe chains[] = { chainOfThree (P::rearrange, P::ghost, P::bloom), chainOfThree (P::drift, P::age, P::space),
                              chainOfThree (P::fracture, P::negativeSpace, P::memory) };
    const auto silent = [] (int, int) { return 0.0f; };
    MarovaneAudioProcessor::EngineRequests engage;
    engage.engage = true;

    for (const auto& chain : chains)
    {
        SCOPED_TRACE (P::NAMES[chain.primary]);
        auto p = marovane::test::makePrepared (rate, blockSize, GetParam());
        marovane::test::FixedTempoPlayHead host (40.0);
        p->setPlayHead (&host);
        const int length = inside (*p).phraseMemory().getNumSamples();

        // Noise for longer than the memory, the chain playing it into the feedback line and
        // the output history, then CLEAR MEMORY and the same chain again on silence.
        inside (*p).keyConfidence() = 0.6f;
        p->publishRecipe (chain, engage);
        marovane::test::process (*p, length + 6000, blockSize, loudNoise);
        p->clearMemoryAndReset (false);
        p->publishRecipe (chain, engage);
        inside (*p).keyConfidence() = 0.6f;   // so SHIMMER plays too
        marovane::test::process (*p, blockSize, blockSize, silent);

        // Between blocks, delay 1 is the newest frame (delay 0 names the next block's first).
        marovane::test::EngineProbe probe { *p, GetParam() };
        for (int delay = 1; delay < 2 * length; delay += delay % length == length - 1 ? 2 : 1)
            ASSERT_EQ (probe.readMemory (delay % 2, delay), 0.0f) << "delay " << delay;
        ASSERT_TRUE (p->captureSlot (0));
        EXPECT_EQ (inside (*p).slots()[0].audio.getMagnitude (0, inside (*p).slots()[0].audio.getNumSamples()), 0.0f);
        p->analyseRecent();
        EXPECT_EQ (inside (*p).recentPeak(), 0.0f);

        // Every sample the chain makes of silence and a forgotten memory is silence, for
        // longer than one lap of the memory: whatever a reader reached would be heard.
        float loudest = 0.0f;
        marovane::test::process (*p, length + 2000, blockSize, silent,
                                 [&] (int, int, float o) { loudest = std::max (loudest, std::abs (o)); });
        EXPECT_EQ (loudest, 0.0f);

        // What is played after the clear is remembered and heard as usual.
        const int click = 3000;
        marovane::test::process (*p, click + 1, blockSize, [&] (int i, int ch) { return i == click ? 0.8f - 0.1f * ch : 0.0f; });
        EXPECT_EQ (probe.readMemory (0, 1), 0.8f);
        EXPECT_EQ (probe.readMemory (1, 1), 0.7f);
        float heard = 0.0f;
        marovane::test::process (*p, 20000, blockSize, silent, [&] (int, int, float o) { heard = std::max (heard, std::abs (o)); });
        EXPECT_GT (heard, 0.01f);
        EXPECT_EQ (probe.readMemory (0, 20001), 0.8f);
        p->setPlayHead (nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P (Engine, ClearForgets, marovane::test::bothEngines(), marovane::test::engineName);
