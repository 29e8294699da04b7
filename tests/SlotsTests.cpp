// Memory slots A-D: capture, recall and the waveform peaks of the memory tiles.
#include "RecipeTestSupport.h"

#include <gtest/gtest.h>

using namespace recipetest;
using Recipe = MarovaneAudioProcessor::Recipe;
using P = MarovaneAudioProcessor;

namespace
{
/** Writes a known value into every sample of the output history, as the audio thread would. */
void fillHistory (P& p, int writePos, float (*value) (int channel, int index))
{
    // Every sample of both channels is overwritten; the write position is then set, and capture
    // treats it as the oldest sample.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < inside (p).outputHistory().getNumSamples(); ++i)
            inside (p).outputHistory().setSample (ch, i, value (ch, i));
    inside (p).outputHistoryWritePos() = writePos;
}

// Each sample gets a distinct value from its index, and channel 1 is offset by 1.0, so a swapped
// channel or a shifted index shows up as a mismatch.
float indexRamp (int channel, int index) { return (float) index / 1.0e6f + (float) channel; }
float silentHistory (int, int) { return 0.0f; }
} // namespace

TEST (Slots, CaptureCopiesTheHistoryOldestFirst)
{
    Host host;
    auto& p = host.processor;
    const int n = inside (p).outputHistory().getNumSamples();
    // The history holds eight seconds at 44.1 kHz, the rate the Host prepares at.
    ASSERT_EQ (n, 352800);
    fillHistory (p, 1000, indexRamp);
    const Recipe playing { 4321u, P::ghost, P::age, P::drift, 3 };
    p.replaceCurrentRecipe (playing);

    ASSERT_TRUE (p.captureSlot (2));

    const auto& slot = inside (p).slots()[2];
    ASSERT_EQ (slot.audio.getNumChannels(), 2);
    ASSERT_EQ (slot.audio.getNumSamples(), n);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < n; ++k)
            ASSERT_EQ (slot.audio.getSample (ch, k), indexRamp (ch, (1000 + k) % n)) << "channel " << ch << ", sample " << k;
    EXPECT_FALSE (slot.audio.hasBeenCleared());
    EXPECT_EQ (slot.recipe, playing);
    EXPECT_TRUE (p.slotFilled (2));
    EXPECT_FALSE (p.slotFilled (1));
}

TEST (Slots, CaptureEndsWithTheLatestOutput)
{
    Host host;
    auto& p = host.processor;
    host.play (1.0, sine (440.0));
    ASSERT_TRUE (p.captureSlot (0));

    // The block played last must appear unchanged as the final samples of the slot, so the capture
    // reaches up to the newest output.
    const int n = inside (p).slots()[0].audio.getNumSamples();
    const int last = host.buffer.getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < last; ++j)
            ASSERT_EQ (inside (p).slots()[0].audio.getSample (ch, n - last + j), host.buffer.getSample (ch, j));
}

TEST (Slots, CapturingTwiceKeepsOnlyTheSecond)
{
    Host host;
    auto& p = host.processor;
    fillHistory (p, 0, indexRamp);
    p.replaceCurrentRecipe ({ 11u, P::bloom });
    p.captureSlot (1);

    fillHistory (p, 0, silentHistory);
    const Recipe second { 22u, P::space };
    p.replaceCurrentRecipe (second);
    p.captureSlot (1);

    EXPECT_EQ (inside (p).slots()[1].recipe, second);
    // getMagnitude over the whole range covers both channels, so the second capture of silence
    // must have fully replaced the ramp.
    EXPECT_EQ (inside (p).slots()[1].audio.getMagnitude (0, inside (p).slots()[1].audio.getNumSamples()), 0.0f);
}

TEST (Slots, ACaptureAfterAPendingClearHoldsSilence)
{
    Host host;
    auto& p = host.processor;
    host.play (0.5, sine (440.0));
    // The clear is only requested here, so capture must treat the history as silent and the recipe
    // as the default rather than copy stale audio.
    p.clearMemoryAndReset (false);   // the audio thread has not cleared the history yet

    ASSERT_TRUE (p.captureSlot (3));
    EXPECT_EQ (inside (p).slots()[3].audio.getMagnitude (0, inside (p).slots()[3].audio.getNumSamples()), 0.0f);
    EXPECT_EQ (inside (p).slots()[3].recipe, Recipe());
}

TEST (Slots, RefusedBeforePrepareAndOutOfRange)
{
    // Before prepareToPlay there is no history, so capture is refused and no slot reads as filled.
    P unprepared;
    EXPECT_FALSE (unprepared.captureSlot (0));
    EXPECT_FALSE (unprepared.slotFilled (0));

    Host host;
    auto& p = host.processor;
    for (int slot : { -1, 4, 1000 })
    {
        SCOPED_TRACE (slot);
        EXPECT_FALSE (p.captureSlot (slot));
        EXPECT_FALSE (p.recallSlot (slot));
        EXPECT_FALSE (p.slotFilled (slot));
        EXPECT_EQ (p.getSlotWavePeak (slot, 0), 0.0f);
    }
}

TEST (Slots, WavePeaksCoverFortyEightEqualParts)
{
    Host host;
    auto& p = host.processor;
    EXPECT_EQ (p.getSlotWavePeak (0, 0), 0.0f);   // empty slot

    fillHistory (p, 0, silentHistory);
    // Markers on both sides of the first and the last bin edges (7350 and 345450 at 44.1 kHz).
    inside (p).outputHistory().setSample (0, 7349, 0.5f);
    inside (p).outputHistory().setSample (0, 7350, -0.7f);
    inside (p).outputHistory().setSample (1, 345449, 0.3f);
    inside (p).outputHistory().setSample (1, 345450, 0.9f);
    inside (p).outputHistory().setSample (0, 352799, -0.2f);
    // 200000 / 7350 is about 27.2, so the marker falls in bin 27, and the expected peak of 1.0
    // shows that values above full scale are clamped.
    inside (p).outputHistory().setSample (1, 200000, 1.5f);   // bin 27; louder than full scale
    ASSERT_TRUE (p.captureSlot (0));

    struct Row { int bin; float peak; };
    const Row rows[] = { { 0, 0.5f }, { 1, 0.7f }, { 10, 0.0f }, { 27, 1.0f }, { 46, 0.3f }, { 47, 0.9f },
                         { 48, 0.0f }, { -1, 0.0f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE ("bin " + std::to_string (row.bin));
        EXPECT_EQ (p.getSlotWavePeak (0, row.bin), row.peak);
    }
}

TEST (Slots, AFullScaleSquareWaveFillsEveryBin)
{
    Host host;
    auto& p = host.processor;
    // The square wave flips every 50 samples, so each 7350-sample bin holds full-scale samples of
    // both signs.
    fillHistory (p, 0, [] (int, int i) { return (i / 50) % 2 == 0 ? 1.0f : -1.0f; });
    ASSERT_TRUE (p.captureSlot (1));
    for (int bin = 0; bin < 48; ++bin)
        EXPECT_EQ (p.getSlotWavePeak (1, bin), 1.0f) << "bin " << bin;
}

TEST (Slots, RecallPlaysTheCapturedRecipeAndEngages)
{
    Host host;
    host.useLightChain();
    auto& p = host.processor;
    EXPECT_FALSE (p.recallSlot (0));   // empty
    EXPECT_EQ (p.getStatus(), juce::String ("LISTENING..."));

    const Recipe captured { 808u, P::drift, P::age, P::bloom, 2 };
    p.replaceCurrentRecipe (captured);
    ASSERT_TRUE (p.captureSlot (0));

    p.trigger();
    host.takeOver();
    p.clearMemoryAndReset (false);      // disengages; the slot stays
    host.takeOver();
    p.trigger();
    // Playing 0.2 s takes the output past the crossfade from the second trigger, so the recipe
    // read next is the settled previous one.
    host.play (0.2, sine (440.0));      // past the switch crossfade
    const Recipe beforeLast = p.getPreviousRecipe();

    ASSERT_TRUE (p.recallSlot (0));
    EXPECT_EQ (p.getCurrentRecipe(), captured);
    EXPECT_TRUE (p.isEngaged());
    // The status names the recipe's strategies followed by the source description.
    EXPECT_EQ (p.getStatus(), juce::String ("DRIFT + AGE  |  ") + p.getSourceDescription());
    host.takeOver();
    EXPECT_EQ (p.getCurrentRecipe(), captured);
    // Right after the recall is handed over, the switch fade is at its full length, so an engaged
    // recall starts a complete crossfade.
    EXPECT_EQ (inside (p).switchFadeRemaining(), inside (p).switchFadeLength());   // engaged: the output fades over to it

    // UNDO returns to the recipe before the last generation, not the one before the recall.
    p.undo();
    EXPECT_EQ (p.getCurrentRecipe(), beforeLast);
}

TEST (Slots, RecallWinsOverARecipeStillWaitingForTheAudioThread)
{
    Host host;
    host.useLightChain();
    auto& p = host.processor;
    const Recipe captured { 909u, P::space, P::ghost };
    p.replaceCurrentRecipe (captured);
    p.captureSlot (2);

    // The triggered recipe is still queued for the audio thread when the recall is made; after
    // takeOver the recalled recipe must be the one playing.
    p.trigger();
    p.recallSlot (2);
    host.takeOver();
    EXPECT_EQ (p.getCurrentRecipe(), captured);
}
