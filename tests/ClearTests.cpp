// CLEAR MEMORY: forget what was heard and made, as if the plug-in had just been loaded.
#include "RecipeTestSupport.h"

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

float magnitudeFrom (const juce::AudioBuffer<float>& ring, int start)
{
    return ring.getMagnitude (start, ring.getNumSamples() - start);
}
} // namespace

TEST (Clear, ForgetsEverythingButTheKeyHoldTheWildAmountAndTheSlots)
{
    Host host;
    makeHistory (host);
    auto& p = host.processor;
    const int heldRoot = p.heldKeyRoot;
    const float heldConfidence = p.heldKeyConfidence;
    const int streak = p.candidateStreak;
    const Recipe slotRecipe = p.slots[1].recipe;
    ASSERT_EQ (heldRoot, 7);

    p.clearMemoryAndReset (false);

    EXPECT_EQ (p.getStatus(), juce::String ("CLEARED - LISTENING FOR NEW SOURCE"));
    EXPECT_EQ (p.getCurrentRecipe(), Recipe());
    EXPECT_EQ (p.getPreviousRecipe(), Recipe());
    EXPECT_EQ (p.getKeptRecipe(), Recipe());
    EXPECT_FALSE (p.isRecipePending());
    EXPECT_FALSE (p.isKeptActive());
    EXPECT_FALSE (p.engaged.load());
    EXPECT_EQ (p.getPresetName(), juce::String ("ADAPTIVE"));

    EXPECT_EQ (p.recentRms, 0.1f);
    EXPECT_EQ (p.recentPeak, 0.1f);
    EXPECT_EQ (p.onsetDensity, 0.2f);
    EXPECT_EQ (p.relativeFlux, 0.5f);
    EXPECT_EQ (p.stereoWidth, 0.2f);
    EXPECT_EQ (p.fluxLevel, 0.2f);
    EXPECT_EQ (p.repetition, 0.2f);
    EXPECT_EQ (p.sparseness, 0.2f);
    EXPECT_EQ (p.keyConfidence.load(), 0.0f);
    EXPECT_EQ (p.keyRoot, 0);
    EXPECT_TRUE (p.keyMinor);
    EXPECT_FALSE (p.rhythmicSource.load());
    EXPECT_FALSE (p.sustainedSource);
    EXPECT_EQ (p.getSourceDescription(), juce::String ("MIXED"));
    EXPECT_EQ (p.getKeyDescription(), juce::String ("KEY: --"));
    EXPECT_EQ (p.getChainDescription(), juce::String ("REARRANGE > GHOST"));

    EXPECT_EQ (p.heldKeyRoot, heldRoot);
    EXPECT_EQ (p.heldKeyConfidence, heldConfidence);
    EXPECT_EQ (p.candidateStreak, streak);
    EXPECT_EQ (p.wildAmount.load(), 0.9f);
    EXPECT_TRUE (p.slotFilled (1));
    EXPECT_EQ (p.slots[1].recipe, slotRecipe);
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
    EXPECT_EQ (p.memoryWritePos, blockSize);
    EXPECT_EQ (p.outputHistoryWritePos.load(), blockSize);
    EXPECT_EQ (p.beatPhase, blockSize);
    EXPECT_EQ (magnitudeFrom (p.phraseMemory, blockSize), 0.0f);
    EXPECT_EQ (magnitudeFrom (p.outputHistory, blockSize), 0.0f);
    EXPECT_EQ (magnitudeFrom (p.feedbackBuffer, blockSize), 0.0f);
    EXPECT_EQ (p.switchFadeRemaining, 0);
    EXPECT_EQ (p.getCurrentRecipe(), Recipe());   // the pending recipe was dropped
    EXPECT_EQ (p.tempoBpm.load(), 120.0);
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
        EXPECT_EQ (p.slots[(size_t) slot].audio.getNumSamples(), 0);
        EXPECT_EQ (p.slots[(size_t) slot].recipe, Recipe());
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
