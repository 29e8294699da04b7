// A long session in a few minutes: half an hour of audio at 48 kHz (music, silence,
// full-scale bursts, DC, passages far above full scale) with a random user action every
// few hundred milliseconds, and the host preparing again at 44.1 kHz and back midway.
// Throughout: every output sample finite, every recipe field within the range the
// generator and the starting points produce, the make-up gain within its range, the
// effect alive (over engaged music its output level follows the input), and no memory
// growth beyond a few bytes per action once warmed up.
//
// Alive: each stretch of engaged music between two events (an action, a new passage, a
// re-prepare), once the switch crossfade and the output smoother have settled, is measured
// with the output's mean removed, so DC counts as silence. Every stretch must keep its
// output between -40 dB and +12 dB of the input (the quietest chains on this music measured
// down to -27 dB, the loudest +8 dB): an engine gone silent or stuck on DC falls below, one
// running away into the limiter rises above. Over all the stretches together the output
// must follow the input within 0.5..1.5: the make-up gain aims at the input's level, and
// holds the remaining difference to its range.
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
constexpr double soakRate = 48000.0, reprepareRate = 44100.0;
constexpr int soakMinutes = 30;

/** The output level of engaged music relative to the input's, and the settling time
    before a stretch is measured: past the 120 ms switch crossfade and the output smoother.
    The make-up gain moves on for seconds more, but only within 0.82..1.36. */
constexpr double quietestAlive = 0.01, loudestAlive = 4.0;
constexpr double quietestOverall = 0.5, loudestOverall = 1.5;
constexpr double settleSeconds = 0.5, shortestMeasuredSeconds = 0.5;

/** Input and output energy of one stretch of engaged music; the output's mean is
    removed per channel, so an engine stuck on DC reads as silent. */
struct LevelStretch
{
    double inEnergy = 0.0, outSum[2] {}, outEnergy = 0.0;
    long long frames = 0;

    void add (const LevelStretch& other)
    {
        inEnergy += other.inEnergy;
        outEnergy += other.outEnergy - (other.outSum[0] * other.outSum[0] + other.outSum[1] * other.outSum[1]) / (double) other.frames;
        frames += other.frames;
    }

    void add (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int from, int n)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = from; i < n; ++i)
            {
                const double x = in.getSample (ch, i), o = out.getSample (ch, i);
                inEnergy += x * x;
                outSum[ch] += o;
                outEnergy += o * o;
            }
        frames += n - from;
    }

    /** Output level over input level, the output's DC removed. */
    double ratio() const
    {
        const double meanSquare = [this] {
            double dc = 0.0;
            for (double sum : outSum)
                dc += (sum / (double) frames) * (sum / (double) frames);
            return outEnergy / (2.0 * (double) frames) - dc / 2.0;
        }();
        const double inRms = std::sqrt (inEnergy / (2.0 * (double) frames));
        return inRms > 0.0 ? std::sqrt (std::max (0.0, meanSquare)) / inRms : 0.0;
    }
};

/** Kinds of input passage, each lasting a few seconds. */
enum class Passage { music, silence, fullScaleBurst, dc, tooLoud };

/** One input sample of the passage. */
float passageSample (Passage passage, long long frame, int channel, juce::Random& noise, double rate)
{
    switch (passage)
    {
        case Passage::silence:        return 0.0f;
        case Passage::fullScaleBurst: return (frame / 37) % 2 == 0 ? 1.0f : (noise.nextFloat() * 2.0f - 1.0f);
        case Passage::dc:             return channel == 0 ? 0.5f : -1.0f;
        case Passage::tooLoud:        return 3.0f * musicLike ((int) (frame % 100000000), channel, rate);
        case Passage::music:          break;
    }
    return musicLike ((int) (frame % 100000000), channel, rate);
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
    juce::AudioBuffer<float> buffer (2, 1024), input (2, 1024);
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
    double rate = soakRate;
    int reprepares = 0, actionsAfterWarmUp = 0;

    // Liveness: the stretch of engaged music being measured, and what the stretches showed.
    LevelStretch stretch;
    long long stretchStart = 0;
    int stretchesMeasured = 0, stretchesDead = 0;
    std::string deadStretches;
    LevelStretch allStretches;   // every measured stretch together, each one's mean removed
    double quietestRatio = 1.0e9, loudestRatio = 0.0;
    const auto endStretch = [&] (long long at)
    {
        if (stretch.frames >= (long long) (shortestMeasuredSeconds * rate))
        {
            const double ratio = stretch.ratio();
            ++stretchesMeasured;
            allStretches.add (stretch);
            if (! (ratio >= quietestAlive && ratio <= loudestAlive) && stretchesDead++ < 5)
                deadStretches += "\n  " + std::to_string (ratio) + " at " + std::to_string (at / rate) + " s, "
                               + persistence_test::describe (inside (p).blockRecipe()) + " wild " + std::to_string (p.wildAmount.load());
            quietestRatio = std::min (quietestRatio, ratio);
            loudestRatio = std::max (loudestRatio, ratio);
        }
        stretch = {};
        stretchStart = at;
    };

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
            nextPassage = frame + (long long) (rate * (0.5 + 8.0 * random.nextDouble()));
            endStretch (frame);
        }

        // The host stops, prepares again at another rate and block size, and plays on; later
        // it returns to the first rate, so the end compares like with like.
        if (const int due = frame >= totalFrames * 7 / 10 ? 2 : frame >= totalFrames * 4 / 10 ? 1 : 0; due > reprepares)
        {
            reprepares = due;
            rate = reprepares == 1 ? reprepareRate : soakRate;
            p.prepareToPlay (rate, reprepares == 1 ? 1024 : 512);
            endStretch (frame);
        }

        if (frame >= nextAction)
        {
            ++actions;
            if (heapAfterWarmUp >= 0)
                ++actionsAfterWarmUp;
            endStretch (frame);
            switch (random.nextInt (14))
            {
                case 0: case 1: p.triggerWithSeed ((uint32_t) random.nextInt()); break;   // a draw the next run repeats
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
            // Now and then the user stops to listen for a few seconds: the stretches the
            // liveness check measures.
            const bool listens = random.nextInt (16) == 0;
            nextAction = frame + (long long) (rate * (listens ? 2.0 + 4.0 * random.nextDouble() : 0.1 + 0.5 * random.nextDouble()));
        }

        const int n = (int) std::min<long long> (blockSizes[random.nextInt ((int) std::size (blockSizes))], totalFrames - frame);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, passageSample (passage, frame + i, ch, noise, rate));
        input.makeCopyOf (buffer, true);

        p.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    ++badSamples;

        if (passage == Passage::music && p.isEngaged())
        {
            const long long settled = stretchStart + (long long) (settleSeconds * rate);
            if (frame + n > settled)
                stretch.add (input, buffer, (int) std::max<long long> (0, settled - frame), n);
        }
        else
        {
            endStretch (frame + n);
        }
        frame += n;
        ++blocks;

        // What the audio thread plays, and what the message side holds for later.
        const auto group = inside (p).handOverGroup();
        for (const auto& r : { inside (p).blockRecipe(), group.current, group.previous, group.pending, group.kept })
            if (auto inRange = recipeInRange (r); ! inRange && badRecipes++ == 0)
                firstBadRecipe = inRange.message();

        // Leeway for rounding: each one-pole step rounds in single precision, and a target held
        // at an end of its range for minutes drifts by a few units in the last place.
        constexpr float lowest = 0.88f - 1.0e-5f, highest = 1.42f + 1.0e-5f;
        const float wild = p.wildAmount.load();
        if (! (inside (p).levelGain() >= lowest && inside (p).levelGain() <= highest && inside (p).levelTarget() >= lowest && inside (p).levelTarget() <= highest)
            || ! (wild >= 0.0f && wild <= 1.0f))
            ++badGains;
        lowestGain = std::min ({ lowestGain, inside (p).levelGain(), inside (p).levelTarget() });
        highestGain = std::max ({ highestGain, inside (p).levelGain(), inside (p).levelTarget() });

        if (heapAfterWarmUp < 0 && frame >= warmUpFrames)
        {
            fillAllSlots();
            heapAfterWarmUp = heapBytesInUse();
            residentAfterWarmUp = residentBytes();
        }
    }

    endStretch (frame);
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
    RecordProperty ("stretchesMeasured", stretchesMeasured);
    RecordProperty ("outputOverInputOverall", std::to_string (allStretches.ratio()));
    RecordProperty ("outputOverInput", (juce::String (quietestRatio) + ".." + juce::String (loudestRatio)).toStdString());

    EXPECT_EQ (badSamples, 0) << "output samples not finite";
    EXPECT_EQ (reprepares, 2);
    EXPECT_GE (allStretches.ratio(), quietestOverall);
    EXPECT_LE (allStretches.ratio(), loudestOverall);
    EXPECT_GT (stretchesMeasured, 60) << "too few stretches of engaged music to tell whether the effect is alive";
    EXPECT_EQ (stretchesDead, 0) << "stretches of engaged music whose output level left " << quietestAlive << ".."
                                 << loudestAlive << " times the input's (seen " << quietestRatio << ".." << loudestRatio << "), the first:" << deadStretches;
    EXPECT_EQ (badRecipes, 0) << "blocks with a recipe out of range, the first " << firstBadRecipe;
    EXPECT_EQ (badGains, 0) << "blocks with the make-up gain or the wild amount out of range (levelGain and levelTarget seen "
                            << lowestGain << ".." << highestGain << ")";
    EXPECT_GT (actions, 3000);
    // A fixed allowance for the allocator's own bookkeeping, plus 32 bytes per action: a leak
    // of even a hundred bytes per action goes past it.
    const long long heapAllowance = (64 << 10) + 32LL * actionsAfterWarmUp;
    EXPECT_LT (heapGrowth, heapAllowance) << "heap after warm-up " << heapAfterWarmUp << ", " << actionsAfterWarmUp << " actions since";
    EXPECT_LT (residentGrowth, 8 << 20) << "resident after warm-up " << residentAfterWarmUp;
}
