// Every user action fired from the message side while the audio thread keeps playing:
// the output must stay finite and within the output stage's limit throughout. Run this
// suite under ThreadSanitizer to check the hand-over between the two threads.
#include "RecipeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST (ConcurrencyStress, ActionsWhileTheAudioThreadPlays)
{
    MarovaneAudioProcessor p;
    p.prepareToPlay (44100.0, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, badSamples { 0 };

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
                    if (! std::isfinite (o) || std::abs (o) > 0.9f)
                        ++badSamples;
                }
            ++blocks;
        }
    });

    juce::Random random (11);
    int rounds = 0;
    juce::String texts;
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
            case 10: texts = p.getStatus() + p.getSourceDescription() + p.getChainDescription() + p.getKeyDescription(); break;
            case 11: texts = juce::String (p.getSlotWavePeak (random.nextInt (4), random.nextInt (48))) + (p.slotFilled (0) ? "A" : ""); break;
            default: texts = p.getPresetName() + (p.isKeptActive() ? "kept" : ""); break;
        }
        ++rounds;
        std::this_thread::sleep_for (std::chrono::milliseconds (random.nextInt (3)));
    }

    stop = true;
    audio.join();

    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_FALSE (texts.isEmpty());
}
