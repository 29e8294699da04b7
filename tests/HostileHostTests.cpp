// What a careless or hostile host may do to the plug-in, as tables: blocks of any size
// (none, one sample, far beyond what prepareToPlay announced) in random order, odd sample
// rates, prepareToPlay again at another rate with slots filled, processing before
// prepareToPlay and after releaseResources, buffers with 0, 1 or many channels, user
// actions between any two blocks, garbage input samples, and state traffic from another
// thread while audio runs. Whatever happens: no crash, no sanitizer report, and every
// output sample finite and within the output stage's +-0.9.
#include "PersistenceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <thread>
#include <vector>

using namespace marovane::test;
using persistence_test::ScopedUserFolders;
using persistence_test::isPlayable;

namespace
{
constexpr float outputLimit = 0.9f;

const std::vector<int> allBlockSizes { 0, 1, 2, 3, 17, 511, 512, 4096, 8192 };

/** Music-like input with the usual surprises of a session: silent stretches, full-scale
    and louder passages, and DC. `level` picks which, per block. */
float hostInput (long long frame, int channel, double rate, int level)
{
    const double safeRate = rate >= 1000.0 ? rate : 44100.0;
    const float music = musicLike ((int) (frame % 100000000), juce::jmin (channel, 1), safeRate);
    switch (level)
    {
        case 0:  return 0.0f;                    // silence
        case 1:  return music * 4.0f;            // far above full scale
        case 2:  return channel == 0 ? 1.0f : -1.0f;   // DC at full scale
        default: return music;
    }
}

/** How many of each kind of thing a hostile run did: the categories of the report. */
struct Tally
{
    std::map<int, int> blocksBySize, blocksByChannels;
    int blocks = 0, blocksBeforePrepare = 0, prepares = 0, releases = 0, actions = 0;
    long long frames = 0;
};

/** A host that does what the row allows, in a random order drawn from a fixed seed. */
class HostileHost
{
public:
    explicit HostileHost (int seed) : random (seed) {}

    MarovaneAudioProcessor p;
    Tally tally;

    void prepare (double rate, int declaredBlock)
    {
        p.prepareToPlay (rate, declaredBlock);
        sampleRate = rate;
        prepared = true;
        ++tally.prepares;
    }

    bool isPrepared() const { return prepared; }

    void release()
    {
        p.releaseResources();
        ++tally.releases;
    }

    /** One block; fails on any output sample that is not finite or beyond the limit, on a
        channel beyond the second that is not silenced, and on any change to the buffer
        before the processor was prepared. */
    ::testing::AssertionResult playBlock (int size, int channels)
    {
        buffer.setSize (channels, size, false, false, true);
        const int level = random.nextInt (8);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < size; ++i)
                buffer.setSample (ch, i, hostInput (frame + i, ch, sampleRate, level));
        const juce::AudioBuffer<float> input (buffer);

        p.processBlock (buffer, midi);
        frame += size;
        ++tally.blocks;
        tally.frames += size;
        ++tally.blocksBySize[size];
        ++tally.blocksByChannels[channels];
        if (! prepared)
            ++tally.blocksBeforePrepare;

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < size; ++i)
            {
                const float o = buffer.getSample (ch, i);
                const bool ok = ! prepared ? o == input.getSample (ch, i)
                              : ch < 2     ? std::isfinite (o) && std::abs (o) <= outputLimit
                                           : o == 0.0f;
                if (! ok)
                    return ::testing::AssertionFailure()
                           << "block " << tally.blocks << " (" << size << " samples, " << channels << " channels, "
                           << (prepared ? "prepared" : "not prepared") << "): channel " << ch << " sample " << i << " = " << o;
            }
        return ::testing::AssertionSuccess();
    }

    /** One user action or state call between two blocks, chosen at random. */
    void fireAction()
    {
        ++tally.actions;
        p.wildAmount = random.nextFloat() * 1.2f - 0.1f;   // the slider, and a little beyond
        switch (random.nextInt (12))
        {
            case 0:  p.triggerWithSeed ((uint32_t) random.nextInt()); break;
            case 1:  p.again(); break;
            case 2:  p.keep(); break;
            case 3:  p.undo(); break;
            case 4:  p.captureSlot (random.nextInt (5) - 1); break;   // -1 and 4 are refused
            case 5:  p.recallSlot (random.nextInt (4)); break;
            case 6:  p.clearMemoryAndReset (random.nextBool()); break;
            case 7:  p.loadFactoryPreset (random.nextInt (14) - 1); break;
            case 8:
            {
                juce::MemoryBlock state;
                p.getStateInformation (state);
                p.setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
            case 9:  p.saveUserPreset ("Hostile", random.nextBool()); p.loadUserPreset ("Hostile"); break;
            case 10: p.exportSlotToTempWav (random.nextInt (4)); break;
            default: (void) (p.getStatus() + p.getChainDescription() + p.getSourceDescription() + p.getKeyDescription()); break;
        }
    }

    juce::Random random;

private:
    double sampleRate = 44100.0;
    bool prepared = false;
    long long frame = 0;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

//==============================================================================
/** One way of being a hostile host. */
struct HostileRun
{
    std::string label;
    std::vector<double> rates;       // the first is used up front (unless prepareLate), the others on re-prepares
    std::vector<int> blockSizes;
    std::vector<int> channelCounts;
    int events;
    bool prepareLate = false;        // blocks and actions come before the first prepareToPlay
    bool reprepare = false;          // prepareToPlay again, at another rate, with slots filled
    bool release = false;            // releaseResources between blocks, then go on processing
    bool actions = true;             // user actions between blocks
};

std::ostream& operator<< (std::ostream& out, const HostileRun& run) { return out << run.label; }

class HostileHostRuns : public ::testing::TestWithParam<HostileRun> {};

TEST_P (HostileHostRuns, OutputStaysFiniteAndBoundedAndNothingBreaks)
{
    const auto& run = GetParam();
    ScopedUserFolders user;   // presets and exported files go into a throw-away folder
    HostileHost host ((int) std::hash<std::string>() (run.label));

    const auto pick = [&host] (const std::vector<int>& values) { return values[(size_t) host.random.nextInt ((int) values.size())]; };
    const auto pickRate = [&] { return run.rates[(size_t) host.random.nextInt ((int) run.rates.size())]; };

    if (! run.prepareLate)
        host.prepare (run.rates.front(), 512);

    for (int event = 0; event < run.events; ++event)
    {
        const int kind = host.random.nextInt (20);
        if (run.prepareLate && event == run.events / 3)
            host.prepare (pickRate(), pick (allBlockSizes));
        else if (run.reprepare && kind == 0 && host.isPrepared())
        {
            host.p.captureSlot (host.random.nextInt (4));
            host.prepare (pickRate(), pick (allBlockSizes));
        }
        else if (run.release && kind == 1)
            host.release();
        else if (run.actions && kind >= 14)
            host.fireAction();
        else
            ASSERT_TRUE (host.playBlock (pick (run.blockSizes), pick (run.channelCounts)));

        if (kind >= 14)
        {
            ASSERT_TRUE (isPlayable (host.p.getCurrentRecipe()));
        }
    }

    // The run is over; one last block of every size still plays safely.
    for (int size : run.blockSizes)
        ASSERT_TRUE (host.playBlock (size, 2));

    const auto& t = host.tally;
    RecordProperty ("blocks", t.blocks);
    RecordProperty ("frames", (int) t.frames);
    RecordProperty ("actions", t.actions);
    RecordProperty ("prepares", t.prepares);
    RecordProperty ("releases", t.releases);
    RecordProperty ("blocksBeforePrepare", t.blocksBeforePrepare);
    RecordProperty ("blockSizesSeen", (int) t.blocksBySize.size());
    RecordProperty ("channelCountsSeen", (int) t.blocksByChannels.size());
    EXPECT_EQ (t.blocksBySize.size(), run.blockSizes.size()) << "every block size was played";
    if (run.prepareLate)
    {
        EXPECT_GT (t.blocksBeforePrepare, 0);
    }
}

std::vector<HostileRun> hostileRuns()
{
    std::vector<HostileRun> runs;
    runs.push_back ({ "every block size in random order, up to 16 times what prepareToPlay announced",
                      { 44100.0 }, allBlockSizes, { 2 }, 600 });

    // Every rate gets the whole mix of block sizes and actions.
    for (const double rate : { 8000.0, 11025.0, 22050.0, 32000.0, 44100.5, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        const auto label = "sample rate " + juce::String (rate, rate == std::floor (rate) ? 0 : 1).toStdString() + " Hz";
        runs.push_back ({ label, { rate }, allBlockSizes, { 2 }, 120 });
    }

    runs.push_back ({ "prepareToPlay again at another rate, slots filled", { 44100.0, 8000.0, 96000.0, 44100.5, 192000.0, 11025.0 },
                      allBlockSizes, { 2 }, 300, false, true });
    runs.push_back ({ "a sample rate of 0, then real ones", { 0.0, 48000.0, 0.0 }, allBlockSizes, { 2 }, 200, false, true });
    runs.push_back ({ "blocks and actions before prepareToPlay", { 48000.0 }, allBlockSizes, { 0, 1, 2 }, 200, true });
    runs.push_back ({ "releaseResources, then processing again", { 44100.0, 48000.0 }, allBlockSizes, { 2 }, 300, false, true, true });
    runs.push_back ({ "buffers with 0, 1, 2, 3 and 8 channels", { 44100.0 }, allBlockSizes, { 0, 1, 2, 3, 8 }, 400 });
    runs.push_back ({ "everything at once", { 44100.0, 8000.0, 192000.0, 88200.0 }, allBlockSizes, { 0, 1, 2, 3, 8 }, 500,
                      true, true, true });
    return runs;
}

std::string runName (const ::testing::TestParamInfo<HostileRun>& row)
{
    const auto words = juce::String (row.param.label.c_str())
                           .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
    return (juce::String (row.index) + "_" + words.replaceCharacter (' ', '_')).toStdString();
}

INSTANTIATE_TEST_SUITE_P (HostileHost, HostileHostRuns, ::testing::ValuesIn (hostileRuns()), runName);

//==============================================================================
// Slots survive a change of sample rate and keep what they captured.

juce::int64 framesInWav (const juce::File& file, double& rate)
{
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return -1;
    rate = reader->sampleRate;
    return reader->lengthInSamples;
}

TEST (HostileHost, SlotsKeepTheirCapturedLengthAcrossARateChange)
{
    ScopedUserFolders user;
    MarovaneAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    process (p, 44100, 512, [] (int i, int ch) { return musicLike (i, ch); });
    ASSERT_TRUE (p.captureSlot (0));
    const float peakBefore = p.getSlotWavePeak (0, 47);

    p.prepareToPlay (96000.0, 4096);   // the host switched rates
    ASSERT_TRUE (p.slotFilled (0));
    EXPECT_EQ (p.getSlotWavePeak (0, 47), peakBefore) << "the captured audio is untouched";

    double rate = 0.0;
    const auto exported = p.exportSlotToTempWav (0);
    ASSERT_TRUE (exported.existsAsFile());
    EXPECT_EQ (framesInWav (exported, rate), 352800) << "the captured length, not the new rate's";
    EXPECT_EQ (rate, 96000.0) << "the header follows the current rate";

    process (p, 96000, 8192, [] (int i, int ch) { return musicLike (i, ch, 96000.0); });
    ASSERT_TRUE (p.captureSlot (1));
    EXPECT_EQ (framesInWav (p.exportSlotToTempWav (1), rate), 768000) << "a new capture has the new rate's length";

    p.prepareToPlay (8000.0, 1);
    ASSERT_TRUE (p.recallSlot (1));
    EXPECT_TRUE (persistence_test::playsSafely (p, 20));
}

//==============================================================================
// Garbage input samples in the middle of music: NaN, infinities, absurd finite values,
// denormals; on one channel or both; while every strategy plays with CLOUD and SHIMMER.

struct InputBurst
{
    const char* label;
    float (*value) (int frame, int channel);
    bool readsAsSilence;   // nothing of it is worth keeping: the music recovers at once
};

const InputBurst inputBursts[] = {
    { "NaN on both channels", [] (int, int) { return std::numeric_limits<float>::quiet_NaN(); }, true },
    { "+infinity on the left only", [] (int f, int ch) { return ch == 0 ? std::numeric_limits<float>::infinity() : musicLike (f, ch); }, true },
    { "alternating NaN, +inf, -inf", [] (int f, int) {
          const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity() };
          return values[f % 3]; }, true },
    { "denormals", [] (int f, int) { return (f % 2 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * 1000.0f; }, true },
    { "the largest finite floats, alternating sign", [] (int f, int) { return (f % 2 ? 1.0f : -1.0f) * std::numeric_limits<float>::max(); }, false },
    { "1e20 on the right only", [] (int f, int ch) { return ch == 1 ? 1.0e20f : musicLike (f, ch); }, false },
};

/** What the engine makes of a sample before anything else sees it: garbage is silence,
    an absurdly large value is held at +-64 like any sample far beyond full scale. */
float saneInput (float x)
{
    return std::isfinite (x) ? juce::jlimit (-64.0f, 64.0f, x) : 0.0f;
}

/** Three chains that between them hold every strategy, each with CLOUD and SHIMMER. */
Recipe chainWithEverything (int which)
{
    Recipe r;
    r.primary = 3 * which;
    r.secondary = 3 * which + 1;
    r.tertiary = 3 * which + 2;
    r.count = 3;
    r.cloud = r.shimmer = true;
    r.feedback = 2.0f;   // the strongest feedback the chain allows
    return r;
}

/** Every value the render engine carries from one sample or block to the next. */
::testing::AssertionResult engineStateIsFinite (const MarovaneAudioProcessor& p)
{
    const float levels[] = { inside (p).inputLevel(), inside (p).outputLevel(), inside (p).levelGain(), inside (p).levelTarget(), inside (p).fastInputLevel(),
                             inside (p).slowInputLevel(), inside (p).fastOutputLevel(), inside (p).slowOutputLevel() };
    for (float v : levels)
        if (! std::isfinite (v))
            return ::testing::AssertionFailure() << "a level member is " << v;
    for (int c = 0; c < 2; ++c)
    {
        const float perChannel[] = { inside (p).slewState()[c], inside (p).memoryTone()[c], inside (p).gapGain()[c], inside (p).cloudTone()[c], inside (p).shimmerTone()[c],
                                     inside (p).outputSmooth()[c], inside (p).switchFrom()[c], inside (p).ageEnvelope()[c], inside (p).wetSmooth()[c], inside (p).ageTone()[c] };
        for (float v : perChannel)
            if (! std::isfinite (v))
                return ::testing::AssertionFailure() << "a smoother of channel " << c << " is " << v;
    }
    for (auto* ring : { &inside (p).phraseMemory(), &inside (p).feedbackBuffer(), &inside (p).outputHistory() })
        for (int ch = 0; ch < ring->getNumChannels(); ++ch)
            for (int i = 0; i < ring->getNumSamples(); ++i)
                if (! std::isfinite (ring->getSample (ch, i)) || std::abs (ring->getSample (ch, i)) > 64.0f)
                    return ::testing::AssertionFailure() << "a ring holds " << ring->getSample (ch, i);
    return ::testing::AssertionSuccess();
}

class InputBurstWhileEngaged : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P (InputBurstWhileEngaged, NeverReachesTheOutputAndThePluginRecovers)
{
    const auto& burst = inputBursts[std::get<0> (GetParam())];
    const int chain = std::get<1> (GetParam());
    SCOPED_TRACE (burst.label);

    // The same music into three processors; `hit` gets 300 ms of garbage in the middle,
    // `sane` the same burst as the engine should read it, `music` no burst at all.
    constexpr int burstStart = 30000, burstEnd = burstStart + 13230, total = 44100 * 3, lateStart = 44100 * 2;
    MarovaneAudioProcessor hit, sane, music;
    for (auto* p : { &hit, &sane, &music })
    {
        p->prepareToPlay (44100.0, 512);
        inside (*p).keyConfidence() = 0.8f;   // SHIMMER sounds
        MarovaneAudioProcessor::EngineRequests engage;
        engage.engage = true;
        p->publishRecipe (chainWithEverything (chain), engage);
    }

    const auto inBurst = [] (int f) { return f >= burstStart && f < burstEnd; };
    std::vector<float> hitOut, saneOut;
    int bad = 0;
    double hitLate = 0.0, musicLate = 0.0;
    process (hit, total, 512, [&] (int f, int ch) { return inBurst (f) ? burst.value (f, ch) : musicLike (f, ch); },
             [&] (int f, int, float o)
             {
                 bad += (! std::isfinite (o) || std::abs (o) > outputLimit) ? 1 : 0;
                 hitLate += f >= lateStart ? (double) o * o : 0.0;
                 hitOut.push_back (o);
             });
    process (sane, total, 512, [&] (int f, int ch) { return inBurst (f) ? saneInput (burst.value (f, ch)) : musicLike (f, ch); },
             [&] (int, int, float o) { saneOut.push_back (o); });
    process (music, total, 512, [] (int f, int ch) { return musicLike (f, ch); },
             [&] (int f, int, float o) { musicLate += f >= lateStart ? (double) o * o : 0.0; });

    EXPECT_EQ (bad, 0) << "output samples that were not finite or beyond the limit";
    EXPECT_TRUE (engineStateIsFinite (hit));
    EXPECT_TRUE (hitOut == saneOut) << "the burst plays exactly as its sane reading";
    if (burst.readsAsSilence)
    {
        // Recovered: a second after the burst the music plays at the level it would have had.
        ASSERT_GT (musicLate, 0.0);
        EXPECT_NEAR (std::sqrt (hitLate / musicLate), 1.0, 0.35);
        EXPECT_NEAR (inside (hit).levelGain(), inside (music).levelGain(), 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P (HostileHost, InputBurstWhileEngaged,
                          ::testing::Combine (::testing::Range (0, (int) std::size (inputBursts)), ::testing::Range (0, 3)));

//==============================================================================
// Three threads at once, as a host may arrange it: the audio thread plays hostile blocks,
// a host thread saves and restores the state (and hands over garbage now and then), the
// message thread fires every action. Named to run under ThreadSanitizer too.

TEST (HostileHost, StateMessageAndAudioThreadsAllAtOnceWhileAudioRuns)
{
    ScopedUserFolders user;
    MarovaneAudioProcessor p;
    p.prepareToPlay (48000.0, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> badSamples { 0 }, blocks { 0 }, stateCalls { 0 };

    std::thread audio ([&]
    {
        juce::Random shape (5);
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        long long frame = 0;
        while (! stop.load())
        {
            const int size = allBlockSizes[(size_t) shape.nextInt ((int) allBlockSizes.size())];
            const int channels = shape.nextInt (4);
            buffer.setSize (channels, size, false, false, true);
            const int level = shape.nextInt (8);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < size; ++i)
                    buffer.setSample (ch, i, hostInput (frame + i, ch, 48000.0, level));
            frame += size;
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < juce::jmin (2, channels); ++ch)
                for (int i = 0; i < size; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)) || std::abs (buffer.getSample (ch, i)) > outputLimit)
                        ++badSamples;
            ++blocks;
        }
    });

    std::thread hostThread ([&]
    {
        juce::Random random (17);
        while (! stop.load())
        {
            juce::MemoryBlock state;
            p.getStateInformation (state);
            if (random.nextInt (4) == 0)   // a damaged copy: cut short, or a byte changed
            {
                if (random.nextBool())
                    state.setSize ((size_t) random.nextInt ((int) state.getSize()));
                else if (state.getSize() > 0)
                    state[random.nextInt ((int) state.getSize())] = (char) random.nextInt (256);
            }
            p.setStateInformation (state.getData(), (int) state.getSize());
            ++stateCalls;
            std::this_thread::yield();
        }
    });

    juce::Random random (29);
    for (int round = 0; round < 240 || blocks.load() < 200; ++round)
    {
        p.wildAmount = random.nextFloat();
        switch (random.nextInt (9))
        {
            case 0:  p.triggerWithSeed ((uint32_t) random.nextInt()); break;
            case 1:  p.again(); break;
            case 2:  p.keep(); break;
            case 3:  p.undo(); break;
            case 4:  p.captureSlot (random.nextInt (4)); break;
            case 5:  p.recallSlot (random.nextInt (4)); break;
            case 6:  p.clearMemoryAndReset (random.nextBool()); break;
            case 7:  p.loadFactoryPreset (random.nextInt (12)); break;
            default: p.saveUserPreset ("Threads", true); p.loadUserPreset ("Threads"); break;
        }
        ASSERT_TRUE (isPlayable (p.getCurrentRecipe()));
        std::this_thread::sleep_for (std::chrono::milliseconds (random.nextInt (3)));
    }

    stop = true;
    audio.join();
    hostThread.join();
    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_GT (stateCalls.load(), 0);
    RecordProperty ("blocks", blocks.load());
    RecordProperty ("stateCalls", stateCalls.load());
}
} // namespace
