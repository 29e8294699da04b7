// Every user action fired from the message side while the audio thread keeps playing:
// the output must stay finite throughout, every recipe the audio thread plays must be one
// the message side published (never a mix of two, torn by the hand-over), the audio thread
// must take recipes over while the actions keep coming, and the texts the editor polls
// must read whole. Run this suite under ThreadSanitizer to check the hand-over itself.
#include "PersistenceTestSupport.h"
#include "RecipeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST (ConcurrencyStress, ActionsWhileTheAudioThreadPlays)
{
    MarovaneAudioProcessor p;
    p.prepareToPlay (44100.0, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, badSamples { 0 };
    // What the audio thread played, each change once; read after it has stopped.
    std::vector<MarovaneAudioProcessor::Recipe> played { p.getCurrentRecipe() };
    played.reserve (1 << 14);

    std::thread audio ([&]
    {
        constexpr int maxBlock = 700;
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        juce::Random random (7);
        long long n = 0;
        while (! stop.load())
        {
            const int size = random.nextInt (maxBlock);   // zero-sample blocks included
            buffer.setSize (2, size, false, false, true);
            const bool loud = random.nextInt (8) == 0;
            for (int i = 0; i < size; ++i, ++n)
            {
                const float tone = 0.6f * (float) std::sin (0.0627 * (double) n);
                const float noise = 0.3f * (random.nextFloat() - 0.5f);
                buffer.setSample (0, i, (tone + noise) * (loud ? 4.0f : 1.0f));
                buffer.setSample (1, i, (tone - noise) * (loud ? 4.0f : 1.0f));
            }

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < size; ++i)
                {
                    const float o = buffer.getSample (ch, i);
                    if (! std::isfinite (o))
                        ++badSamples;
                }
            if (! (inside (p).blockRecipe() == played.back()) && played.size() < played.capacity())
                played.push_back (inside (p).blockRecipe());
            ++blocks;
        }
    });

    juce::Random random (11);
    int rounds = 0, emptyTexts = 0;
    // Every recipe the message side published or put in place, read under the hand-over
    // guard right after each action: the one waiting and the one playing.
    std::vector<MarovaneAudioProcessor::Recipe> published { p.getCurrentRecipe() };
    const auto notePublished = [&]
    {
        const auto group = inside (p).handOverGroup();
        published.push_back (group.pending);
        published.push_back (group.current);
    };
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds (2) || blocks.load() < 100 || rounds < 39)
    {
        p.wildAmount = random.nextFloat();
        switch (rounds % 13)
        {
            case 0:  p.trigger(); break;
            case 1:  p.again(); break;
            case 2:  p.keep(); break;
            case 3:  p.undo(); break;
            case 4:  p.captureSlot (random.nextInt (4)); break;
            case 5:  p.recallSlot (random.nextInt (4)); break;
            case 6:  p.loadFactoryPreset (random.nextInt (12)); break;
            case 7:  p.again(); break;
            case 8:  p.clearMemoryAndReset (random.nextBool()); break;
            case 9:  p.makeRecipe ((unsigned int) random.nextInt(), random.nextBool()); break;
            case 10: emptyTexts += p.getStatus().isEmpty() + p.getChainDescription().isEmpty() + p.getKeyDescription().isEmpty(); break;
            case 11: emptyTexts += p.getSourceDescription().isEmpty(); (void) p.getSlotWavePeak (random.nextInt (4), random.nextInt (48)); break;
            default: emptyTexts += p.getPresetName().isEmpty(); break;
        }
        notePublished();
        ++rounds;
        std::this_thread::sleep_for (std::chrono::milliseconds (random.nextInt (3)));
    }

    stop = true;
    audio.join();

    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_EQ (emptyTexts, 0) << "texts read empty while the audio thread played";

    // A torn hand-over would play a recipe made of two: each one played must be one published.
    for (const auto& r : played)
        EXPECT_NE (std::find (published.begin(), published.end(), r), published.end())
            << "the audio thread played a recipe nobody published: " << persistence_test::describe (r);
    // Dozens of new recipes were published while the audio thread played; it must have taken
    // many of them over, not kept playing the first.
    EXPECT_GE (played.size(), 10u) << "after " << rounds << " rounds and " << blocks.load() << " blocks";
}
