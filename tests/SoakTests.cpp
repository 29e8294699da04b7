// A long session in a few minutes: half an hour of audio at 48 kHz (music, silence,
// full-scale bursts, DC, passages far above full scale) with a random user action every
// few hundred milliseconds. Throughout: every output sample finite and within +-0.9,
// every recipe field within the range the generator and the starting points produce,
// the make-up gain within its range, and no memory growth once warmed up.
//
// "Within its range" for the make-up gain: levelTarget only ever moves toward ratios held
// to 0.88..1.42 (1.18 at most with NEGATIVE SPACE), levelGain only toward levelTarget, and
// both start from and are reset to 1.0; so both stay within 0.88..1.42 for good, and the
// gain the render engine applies (levelGain held to 0.82..1.36) stays within 0.88..1.36.
//
// Runs only in the optimised build: it is far too slow under the sanitizers, which the
// shorter hostile-host and concurrency tests cover.
#include "PersistenceTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <malloc.h>

using namespace marovane::test;

namespace
{
constexpr double soakRate = 48000.0;
constexpr int soakMinutes = 30;

/** Kinds of input passage, each lasting a few seconds. */
enum class Passage { music, silence, fullScaleBurst, dc, tooLoud };

/** One input sample of the passage. */
float passageSample (Passage passage, long long frame, int channel, juce::Random& noise)
{
    switch (passage)
    {
        case Passage::silence:        return 0.0f;
        case Passage::fullScaleBurst: return (frame / 37) % 2 == 0 ? 1.0f : (noise.nextFloat() * 2.0f - 1.0f);
        case Passage::dc:             return channel == 0 ? 0.5f : -1.0f;
        case Passage::tooLoud:        return 3.0f * musicLike ((int) (frame % 100000000), channel, soakRate);
        case Passage::music:          break;
    }
    return musicLike ((int) (frame % 100000000), channel, soakRate);
}

/** The ranges the generator, the starting points and the default recipe keep to. */
::testing::AssertionResult recipeInRange (const Recipe& r)
{
    const auto strategy = [] (int s) { return s >= 0 && s < MarovaneAudioProcessor::numStrategies; };
    const bool slices = r.sliceDiv == 4 || r.sliceDiv == 6 || r.sliceDiv == 8 || r.sliceDiv == 12 || r.sliceDiv == 16;
    constexpr float e = 1.0e-5f;
    if (strategy (r.primary) && strategy (r.secondary) && strategy (r.tertiary) && r.count >= 1 && r.count <= 3
        && r.mix >= 0.48f - e && r.mix <= 0.75f + e && r.intensity >= 0.46f - e && r.intensity <= 0.86f + e
        && r.feedback >= 0.15f - e && r.feedback <= 0.37f + e && slices && r.rotation >= 1 && r.rotation < r.sliceDiv)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << persistence_test::describe (r);
}

/** Bytes the allocator holds for the process: small blocks and mapped large ones. */
long long heapBytesInUse()
{
    const auto info = mallinfo2();
    return (long long) info.uordblks + (long long) info.hblkhd;
}

/** Resident memory of the process, from /proc/self/statm. */
long long residentBytes()
{
    const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), false);
    return fields.size() > 1 ? fields[1].getLargeIntValue() * (long long) ::sysconf (_SC_PAGESIZE) : 0;
}
} // namespace

TEST (Soak, HalfAnHourOfMusicAndActionsStaysSafeAndDoesNotGrow)
{
    persistence_test::ScopedUserFolders user;
    const auto wallStart = std::chrono::steady_clock::now();

    MarovaneAudioProcessor p;
    p.prepareToPlay (soakRate, 512);
    FixedTempoPlayHead head (118.0);
    p.setPlayHead (&head);

    juce::Random random (20240611), noise (99);
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    const int blockSizes[] = { 64, 128, 256, 441, 480, 512, 512, 512, 1024 };

    const long long totalFrames = (long long) (soakRate * 60.0 * soakMinutes);
    const long long warmUpFrames = (long long) (soakRate * 120.0);
    long long frame = 0, nextAction = 0, nextPassage = 0, badSamples = 0, badRecipes = 0, badGains = 0;
    int actions = 0, blocks = 0;
    Passage passage = Passage::music;
    long long heapAfterWarmUp = -1, residentAfterWarmUp = -1;
    std::string firstBadRecipe;
    float lowestGain = 1.0f, highestGain = 1.0f;

    const juce::StringArray userPresets { "Soak Accident", "Soak Starting Point" };
    // Every slot filled: the slot buffers are the only large allocations that come and go.
    const auto fillAllSlots = [&p] { for (int s = 0; s < 4; ++s) p.captureSlot (s); };

    while (frame < totalFrames)
    {
        if (frame >= nextPassage)
        {
            const int kind = random.nextInt (10);
            passage = kind < 5 ? Passage::music : kind < 7 ? Passage::silence : kind == 7 ? Passage::fullScaleBurst
                    : kind == 8 ? Passage::dc : Passage::tooLoud;
            nextPassage = frame + (long long) (soakRate * (0.5 + 6.0 * random.nextDouble()));
        }

        if (frame >= nextAction)
        {
            ++actions;
            switch (random.nextInt (14))
            {
                case 0: case 1: p.trigger(); break;
                case 2: case 3: p.again(); break;
                case 4:  p.keep(); break;
                case 5:  p.undo(); break;
                case 6:  p.recallSlot (random.nextInt (4)); break;
                case 7:  p.captureSlot (random.nextInt (4)); break;
                case 8:  if (random.nextInt (4) == 0) p.clearMemoryAndReset (random.nextBool()); break;
                case 9:  p.loadFactoryPreset (random.nextInt (12)); break;
                case 10: if (! p.loadUserPreset (userPresets[random.nextInt (2)])) p.saveUserPreset (userPresets[random.nextInt (2)], random.nextBool()); break;
                case 11:
                {
                    juce::MemoryBlock state;   // the host saves the project and reopens it
                    p.getStateInformation (state);
                    p.setStateInformation (state.getData(), (int) state.getSize());
                    break;
                }
                case 12: head.bpm = 40.0 + 200.0 * random.nextDouble(); break;
                default: p.wildAmount = random.nextFloat(); break;   // the slider, wild changes
            }
            nextAction = frame + (long long) (soakRate * (0.1 + 0.5 * random.nextDouble()));
        }

        const int n = (int) std::min<long long> (blockSizes[random.nextInt ((int) std::size (blockSizes))], totalFrames - frame);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, passageSample (passage, frame + i, ch, noise));

        p.processBlock (buffer, midi);
        frame += n;
        ++blocks;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                if (const float o = buffer.getSample (ch, i); ! std::isfinite (o) || std::abs (o) > 0.9f)
                    ++badSamples;

        // What the audio thread plays, and what the message side holds for later.
        for (const auto& r : { p.blockRecipe, p.currentRecipe, p.previousRecipe, p.pendingRecipe, p.keptRecipe })
            if (auto inRange = recipeInRange (r); ! inRange && badRecipes++ == 0)
                firstBadRecipe = inRange.message();

        // Leeway for rounding: each one-pole step rounds in single precision, and a target held
        // at an end of its range for minutes drifts by a few units in the last place.
        constexpr float lowest = 0.88f - 1.0e-5f, highest = 1.42f + 1.0e-5f;
        const float wild = p.wildAmount.load();
        if (! (p.levelGain >= lowest && p.levelGain <= highest && p.levelTarget >= lowest && p.levelTarget <= highest)
            || ! (wild >= 0.0f && wild <= 1.0f))
            ++badGains;
        lowestGain = std::min ({ lowestGain, p.levelGain, p.levelTarget });
        highestGain = std::max ({ highestGain, p.levelGain, p.levelTarget });

        if (heapAfterWarmUp < 0 && frame >= warmUpFrames)
        {
            fillAllSlots();
            heapAfterWarmUp = heapBytesInUse();
            residentAfterWarmUp = residentBytes();
        }
    }

    fillAllSlots();
    const long long heapGrowth = heapBytesInUse() - heapAfterWarmUp;
    const long long residentGrowth = residentBytes() - residentAfterWarmUp;
    p.setPlayHead (nullptr);

    const auto wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    RecordProperty ("audioSeconds", (int) (totalFrames / soakRate));
    RecordProperty ("wallSeconds", (int) wallSeconds);
    RecordProperty ("blocks", blocks);
    RecordProperty ("actions", actions);
    RecordProperty ("heapGrowthBytes", (int) heapGrowth);
    RecordProperty ("residentGrowthBytes", (int) residentGrowth);
    RecordProperty ("levelRange", (juce::String (lowestGain) + ".." + juce::String (highestGain)).toStdString());

    EXPECT_EQ (badSamples, 0) << "output samples not finite or beyond +-0.9";
    EXPECT_EQ (badRecipes, 0) << "blocks with a recipe out of range, the first " << firstBadRecipe;
    EXPECT_EQ (badGains, 0) << "blocks with the make-up gain or the wild amount out of range (levelGain and levelTarget seen "
                            << lowestGain << ".." << highestGain << ")";
    EXPECT_GT (actions, 3000);
    // Generous: a leak of a few hundred bytes per action would already pass a megabyte.
    EXPECT_LT (heapGrowth, 2 << 20) << "heap after warm-up " << heapAfterWarmUp;
    EXPECT_LT (residentGrowth, 8 << 20) << "resident after warm-up " << residentAfterWarmUp;
}
