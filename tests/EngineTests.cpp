// The processor spine and render engine driven like a host drives them.
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

using namespace marovane::test;

namespace
{
/** A recipe whose strategies are not in the table, so each passes its input through:
    the rest of the engine (feedback, saturator, output stage) can be observed alone. */
Recipe passThroughRecipe (int count, float feedback)
{
    Recipe r;
    // Strategy number 99 is outside the strategy table, so every stage of the chain passes its
    // input through unchanged.
    r.primary = r.secondary = r.tertiary = 99;
    r.count = count;
    r.feedback = feedback;
    return r;
}

// Only the engage flag is set; every other request keeps its default.
MarovaneAudioProcessor::EngineRequests engage()
{
    MarovaneAudioProcessor::EngineRequests r;
    r.engage = true;
    return r;
}
} // namespace

/** Whole-processor tests of what the engine renders: each runs against both engines. */
class EngineRender : public testing::TestWithParam<Engine>
{
protected:
    // Prepares with a 512-sample block, for whichever engine the current test parameter names.
    std::unique_ptr<Processor> prepared (double rate = 44100.0) const { return makePrepared (rate, 512, GetParam()); }
};

// Runs every EngineRender test once per engine, with engineName turning each engine into a
// readable test name.
INSTANTIATE_TEST_SUITE_P (Engine, EngineRender, bothEngines(), engineName);

//==============================================================================
struct RingSizeCase
{
    double rate;
    int memory, feedback, history, switchFade;
};

class RingSizes : public testing::TestWithParam<RingSizeCase> {};

TEST_P (RingSizes, FollowTheSampleRate)
{
    const auto c = GetParam();
    auto p = makePrepared (c.rate);
    EXPECT_EQ (inside (*p).phraseMemory().getNumSamples(), c.memory);
    EXPECT_EQ (inside (*p).feedbackBuffer().getNumSamples(), c.feedback);
    EXPECT_EQ (inside (*p).outputHistory().getNumSamples(), c.history);
    EXPECT_EQ (inside (*p).switchFadeLength(), c.switchFade);
    for (auto* ring : { &inside (*p).phraseMemory(), &inside (*p).feedbackBuffer(), &inside (*p).outputHistory() })
        EXPECT_EQ (ring->getNumChannels(), 2);
}

// At ordinary rates the phrase memory holds 64 times the rate and the feedback line and history 8
// times it; the fade is 0.12 times it, e.g. 44100 × 0.12 = 5292 and 48000 × 0.12 = 5760. At
// 44100.5 the history is 8 × 44100.5 = 352804, while the memory and feedback use the truncated
// 44100. Zero, negative and non-finite rates give one-sample rings and a 128-sample fade.
INSTANTIATE_TEST_SUITE_P (Engine, RingSizes, testing::Values (
    RingSizeCase { 44100.0, 2822400, 352800, 352800, 5292 },
    RingSizeCase { 48000.0, 3072000, 384000, 384000, 5760 },
    // The memory and feedback multiply the truncated rate, the history truncates the product.
    RingSizeCase { 44100.5, 2822400, 352800, 352804, 5292 },
    RingSizeCase { 0.0, 1, 1, 1, 128 },
    // Rates no host should send still leave the processor usable.
    RingSizeCase { -48000.0, 1, 1, 1, 128 },
    RingSizeCase { std::numeric_limits<double>::quiet_NaN(), 1, 1, 1, 128 },
    RingSizeCase { std::numeric_limits<double>::infinity(), 1, 1, 1, 128 }));

// A recipe published before prepareToPlay must be dropped along with the audio already in the
// rings.
TEST (Engine, PrepareAgainClearsTheRingsAndDropsAPendingRecipe)
{
    auto p = makePrepared (48000.0);
    process (*p, 2048, 512, [] (int i, int) { return sine (i, 300.0); });
    const Recipe before = p->getCurrentRecipe();
    Recipe next = passThroughRecipe (1, 0.2f);
    p->publishRecipe (next);

    // The new rate and block size differ from the first prepare, so the rings are rebuilt rather
    // than reused.
    p->prepareToPlay (44100.0, 256);
    EXPECT_FALSE (p->isRecipePending());
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (inside (*p).phraseMemory().getSample (0, i), 0.0f);
    EXPECT_EQ (inside (*p).memoryWritePos(), 0);

    // One block after the new prepare gives the processor a chance to adopt any recipe still
    // pending, which must not happen.
    process (*p, 512, 512, [] (int, int) { return 0.0f; });
    EXPECT_EQ (p->getCurrentRecipe(), before) << "a recipe generated before prepareToPlay is never heard";
}

TEST (Engine, AcceptsOnlyStereoInAndOut)
{
    MarovaneAudioProcessor p;
    using Set = juce::AudioChannelSet;
    const auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (p.isBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    // A layout with an input bus but no output bus must also be rejected.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (Set::stereo());
    EXPECT_FALSE (p.isBusesLayoutSupported (noOutput));
}

TEST (Engine, AnswersTheHostsQuestions)
{
    MarovaneAudioProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("Marovane"));
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 12.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());
    // The program index is ignored: there is only one program, so it stays 0.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

//==============================================================================
struct SettleCase
{
    float input, settled;
};

class DryPath : public testing::TestWithParam<std::tuple<SettleCase, Engine>> {};

TEST_P (DryPath, SettlesThroughTheOutputStage)
{
    const auto [c, engine] = GetParam();
    auto p = makePrepared (44100.0, 512, engine);
    // Feedback 2 and count 3 would change the sound if the engine used them, but the processor is
    // not engaged.
    p->publishRecipe (passThroughRecipe (3, 2.0f));   // the recipe must not matter while disengaged
    float last[2] {};
    const float input = c.input;   // clang 14 cannot capture a structured binding in a lambda
    // 4096 samples of a constant input is long enough for the output stage to settle; only the
    // last output of each channel is kept.
    process (*p, 4096, 512, [&] (int, int) { return input; }, [&] (int, int ch, float o) { last[ch] = o; });
    EXPECT_NEAR (last[0], c.settled, 1.0e-4f);
    EXPECT_NEAR (last[1], c.settled, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Engine, DryPath, testing::Combine (testing::Values (
    SettleCase { 0.5f, 0.5788f },     // tanh (0.42) / tanh (0.84)
    SettleCase { -0.5f, -0.5788f },
    SettleCase { 2.0f, 0.9f },        // clamped to 1, the curve keeps 1.0, the limit holds 0.9
    SettleCase { 0.0f, 0.0f }), bothEngines()), caseAndEngineName<SettleCase>);

// Even while disengaged, the block must write into the phrase memory, feedback line and output
// history.
TEST_P (EngineRender, DisengagedStillFillsTheMemoryFeedbackLineAndHistory)
{
    auto p = prepared();
    p->publishRecipe (passThroughRecipe (1, 2.0f));
    process (*p, 1024, 256, [] (int i, int) { return sine (i, 440.0); });
    EXPECT_FALSE (p->isEngaged());
    // After 1024 samples, an offset of 1 reads the newest sample, the one written at index 1023.
    EXPECT_FLOAT_EQ (p->readMemory (0, 1), sine (1023, 440.0));
    EXPECT_EQ (inside (*p).memoryWritePos(), 1024);
    EXPECT_EQ (inside (*p).outputHistoryWritePos().load(), 1024);
    // Sample 100 is checked instead of sample 0 because the sine is zero at index 0.
    EXPECT_NE (inside (*p).feedbackBuffer().getSample (0, 100), 0.0f);
    EXPECT_NE (inside (*p).outputHistory().getSample (0, 100), 0.0f);
}

// When the processor is engaged on a new recipe, the first output sample must equal the last dry
// output. The switch fade then starts from that value.
TEST_P (EngineRender, FirstEngagedSampleAfterAHandOverRepeatsTheLastOne)
{
    auto p = prepared();
    float last[2] {};
    const auto input = [] (int i, int ch) { return sine (i, ch == 0 ? 330.0 : 440.0); };
    // 3000 samples in blocks of 500 run disengaged; last keeps each channel's final output sample
    // to compare with the first engaged one.
    process (*p, 3000, 500, input, [&] (int, int ch, float o) { last[ch] = o; });

    Recipe r;
    r.primary = MarovaneAudioProcessor::space;
    p->publishRecipe (r, engage());

    float first[2] {};
    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, input (3000 + i, ch));
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    first[0] = buffer.getSample (0, 0);
    first[1] = buffer.getSample (1, 0);

    EXPECT_EQ (first[0], last[0]);
    EXPECT_EQ (first[1], last[1]);
    // The single 64-sample block has already used up 64 samples of the switch fade.
    EXPECT_EQ (inside (*p).switchFadeRemaining(), inside (*p).switchFadeLength() - 64);
    EXPECT_EQ (p->getCurrentRecipe(), r);
}

TEST_P (EngineRender, AHandOverClearsTheFeedbackLineAndResetsTheVoiceState)
{
    auto p = prepared();
    p->publishRecipe (passThroughRecipe (1, 2.0f));
    process (*p, 2048, 512, [] (int i, int) { return sine (i, 220.0); });
    // Non-default voice state is planted so that the reset done by the hand-over can be observed.
    inside (*p).gapGain()[0] = 0.3f;
    inside (*p).sliceState()[1].currentSlice = 5;

    p->publishRecipe (passThroughRecipe (2, 1.0f));
    // A block with no samples is enough to make the processor adopt the pending recipe.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);

    // The line starts over: none of it counts as written, so every read finds silence.
    EXPECT_EQ (inside (*p).feedbackWritePos(), 0);
    EXPECT_EQ (inside (*p).feedbackWritten(), 0);
    EXPECT_EQ (inside (*p).gapGain()[0], 1.0f);
    EXPECT_EQ (inside (*p).sliceState()[1].currentSlice, -1);
    // After the reset, the fade source and the memory tone both start from the current smoothed
    // output.
    EXPECT_EQ (inside (*p).switchFrom()[0], inside (*p).outputSmooth()[0]);
    EXPECT_EQ (inside (*p).memoryTone()[1], inside (*p).outputSmooth()[1]);
}

TEST_P (EngineRender, AZeroSampleBlockHandsOverFollowsTempoAndMatchesLevelsOnly)
{
    auto p = prepared();
    process (*p, 1024, 512, [] (int i, int) { return sine (i, 200.0); });
    // 300 bpm is above the allowed tempo range, so the displayed tempo should stop at the upper
    // bound.
    FixedTempoPlayHead head (300.0);
    p->setPlayHead (&head);
    const Recipe r = passThroughRecipe (2, 0.4f);
    p->publishRecipe (r);
    const float levelBefore = inside (*p).inputLevel();
    const int writeBefore = inside (*p).memoryWritePos();

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);

    EXPECT_EQ (p->getCurrentRecipe(), r);
    EXPECT_DOUBLE_EQ (p->displayBpm.load(), 240.0) << "tempi are clamped to 40..240";
    // A zero-sample block still applies exactly one 0.96 decay step to the input level, but writes
    // nothing into memory.
    EXPECT_FLOAT_EQ (inside (*p).inputLevel(), 0.96f * levelBefore);
    EXPECT_EQ (inside (*p).memoryWritePos(), writeBefore);
    // The play head lives on this test's stack, so it is detached before it goes out of scope.
    p->setPlayHead (nullptr);
}

// Without prepareToPlay the samples are left exactly as given, even 3 and -7, which are outside
// the normal range. The pending recipe is still adopted.
TEST (Engine, BeforePrepareTheBlockPassesUntouchedButTheHandOverHappens)
{
    MarovaneAudioProcessor p;
    const Recipe r = passThroughRecipe (3, 0.1f);
    p.publishRecipe (r);
    juce::AudioBuffer<float> buffer (2, 32);
    for (int i = 0; i < 32; ++i)
        buffer.setSample (0, i, 3.0f), buffer.setSample (1, i, -7.0f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 31), 3.0f);
    EXPECT_EQ (buffer.getSample (1, 0), -7.0f);
    EXPECT_EQ (p.getCurrentRecipe(), r);
    EXPECT_FALSE (p.isRecipePending());
}

//==============================================================================
struct FeedbackCase
{
    int count;
    float feedback, expectedGain;
    double bpm;
    int half;
};

// Each FeedbackCase runs against both engines.
class FeedbackLine : public testing::TestWithParam<std::tuple<FeedbackCase, Engine>> {};

// An impulse goes round the feedback line: half a beat later it comes back scaled by the
// loop gain, which the recipe's count limits.
TEST_P (FeedbackLine, EchoesHalfABeatLaterAtTheLimitedGain)
{
    const auto [c, engine] = GetParam();
    auto p = makePrepared (44100.0, 512, engine);
    FixedTempoPlayHead head (c.bpm);
    p->setPlayHead (&head);
    p->publishRecipe (passThroughRecipe (c.count, c.feedback));
    // An 8-sample impulse of 0.1 is followed by silence. Running half a beat plus 400 samples lets
    // the echo reach the feedback line.
    process (*p, c.half + 400, 256, [] (int i, int) { return i < 8 ? 0.1f : 0.0f; });
    p->setPlayHead (nullptr);

    const auto* line = inside (*p).feedbackBuffer().getReadPointer (0);
    // The impulse's peak is searched for only in the first 200 samples of the line, well before
    // the echo arrives.
    int peak = 0;
    for (int i = 0; i < 200; ++i)
        if (std::abs (line[i]) > std::abs (line[peak]))
            peak = i;
    ASSERT_GT (line[peak], 0.005f);
    // The sample half a beat after the peak, divided by the peak, gives the loop gain.
    EXPECT_NEAR (line[peak + c.half] / line[peak], c.expectedGain, 1.0e-4f);
}

// At 44100 Hz half a beat is 11025 samples at 120 bpm and 5512 at 240 bpm (5512.5 truncated). With
// feedback 2, a count of 1, 2 or 3 caps the gain at 0.24, 0.19 or 0.13. Feedback 0.5 gives 0.09,
// and negative feedback gives no echo.
INSTANTIATE_TEST_SUITE_P (Engine, FeedbackLine, testing::Combine (testing::Values (
    FeedbackCase { 1, 2.0f, 0.24f, 120.0, 11025 },
    FeedbackCase { 2, 2.0f, 0.19f, 120.0, 11025 },
    FeedbackCase { 3, 2.0f, 0.13f, 120.0, 11025 },
    FeedbackCase { 1, 0.5f, 0.09f, 120.0, 11025 },
    FeedbackCase { 1, 2.0f, 0.24f, 240.0, 5512 },
    FeedbackCase { 2, -1.0f, 0.0f, 120.0, 11025 }), bothEngines()), caseAndEngineName<FeedbackCase>);

TEST_P (EngineRender, SaturatorDriveFollowsTheMixClampedToOne)
{
    // One loud constant through a pass-through chain, engaged: after the switch fade the
    // output settles at the saturator curve through the output stage.
    const auto settle = [this] (float mix)
    {
        auto p = prepared();
        Recipe r = passThroughRecipe (1, 0.0f);
        r.mix = mix;
        p->publishRecipe (r, engage());
        float last = 0.0f;
        process (*p, 12000, 512, [] (int, int) { return 0.4f; }, [&] (int, int ch, float o) { if (ch == 0) last = o; });
        // Returns the last channel-0 output together with the level gain the processor settled on,
        // because the expected value depends on that gain.
        return std::make_pair (last, inside (*p).levelGain());
    };
    const auto expected = [] (float drive, float gain)
    {
        const float sat = std::tanh (0.4f * drive) / std::tanh (drive);
        // The saturated value is scaled by the level gain, clamped to 0.82..1.36, then
        // hard-limited to ±1. It goes through tanh (0.84 x), and 0.6858091 is tanh (0.84), so full
        // scale maps to 1.
        return std::tanh (0.84f * juce::jlimit (-1.0f, 1.0f, juce::jlimit (0.82f, 1.36f, gain) * sat)) / 0.6858091f;
    };
    const auto [out0, gain0] = settle (0.0f);
    const auto [out1, gain1] = settle (1.0f);
    const auto [out5, gain5] = settle (5.0f);
    // Mix 0 is expected to drive the saturator at 1.0 and mix 1 at 1.35; mix 5 must match mix 1
    // because the mix is clamped to one.
    EXPECT_NEAR (out0, expected (1.0f, gain0), 2.0e-3f);
    EXPECT_NEAR (out1, expected (1.35f, gain1), 2.0e-3f);
    EXPECT_NEAR (out5, out1, 1.0e-6f);
}

TEST_P (EngineRender, OutputStaysWithinTheLimitWhateverTheInput)
{
    // All nine strategy numbers are tried as primary, with two others chained behind, at extreme
    // feedback, mix, wildness and key confidence.
    for (int strategy = 0; strategy < 9; ++strategy)
    {
        SCOPED_TRACE (strategy);
        auto p = prepared();
        Recipe r;
        r.primary = strategy;
        r.secondary = (strategy + 3) % 9;
        r.tertiary = (strategy + 5) % 9;
        r.count = 3;
        r.cloud = r.shimmer = true;
        r.feedback = 5.0f;
        r.mix = 3.0f;
        inside (*p).keyConfidence() = 0.9f;
        p->wildAmount = 1.0f;
        p->publishRecipe (r, engage());
        float worst = 0.0f;
        // A ±40 square wave switching every 50 samples, with the two channels in opposite phase,
        // is fed in odd 333-sample blocks. A non-finite output is recorded as 99 so that it fails
        // the limit.
        process (*p, 20000, 333,
                 [] (int i, int ch) { return (i / 50 + ch) % 2 ? 40.0f : -40.0f; },
                 [&] (int, int, float o) { worst = std::isfinite (o) ? juce::jmax (worst, std::abs (o)) : 99.0f; });
        EXPECT_LE (worst, 0.9f);
    }
}

TEST_P (EngineRender, NonFiniteInputNeverReachesTheMemoryOrTheOutput)
{
    auto p = prepared();
    Recipe r;
    r.primary = MarovaneAudioProcessor::memory;
    r.secondary = MarovaneAudioProcessor::ghost;
    r.cloud = true;
    p->publishRecipe (r, engage());
    bool allFinite = true;
    float lateLevel = 0.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // A burst of alternating NaN and -infinity between samples 10000 and 10300 interrupts
    // music-like input. After sample 40000 the output level must be back above 0.01.
    process (*p, 44100, 512,
             [&] (int i, int) { return (i > 10000 && i < 10300) ? (i % 2 ? nan : -inf) : musicLike (i, 0); },
             [&] (int i, int, float o) { allFinite &= std::isfinite (o); if (i > 40000) lateLevel = juce::jmax (lateLevel, std::abs (o)); });
    EXPECT_TRUE (allFinite);
    EXPECT_GT (lateLevel, 0.01f) << "the plug-in recovers at once";
    // Every seventh sample of the whole phrase memory is checked for finite values, in case the
    // burst was stored.
    for (int i = 0; i < inside (*p).phraseMemory().getNumSamples(); i += 7)
        ASSERT_TRUE (std::isfinite (inside (*p).phraseMemory().getSample (0, i)));
}

TEST_P (EngineRender, OutputHistoryKeepsTheProcessedOutputInOrder)
{
    // At 8000 Hz the history is 8 × 8000 = 64000 samples, so 70000 samples wrap it once.
    auto p = prepared (8000.0);   // a short history: 64000 samples
    std::vector<float> out;
    process (*p, 70000, 700, [] (int i, int) { return sine (i, 100.0, 8000.0); }, [&] (int, int ch, float o) { if (ch == 0) out.push_back (o); });
    const int length = inside (*p).outputHistory().getNumSamples();
    const int pos = inside (*p).outputHistoryWritePos().load();
    // 70000 % 64000 = 6000, the write position after the wrap.
    EXPECT_EQ (pos, 70000 % length);
    for (int k = 0; k < length; k += 111)
        ASSERT_EQ (inside (*p).outputHistory().getSample (0, (pos + k) % length), out[out.size() - (size_t) length + (size_t) k]);
}

TEST_P (EngineRender, MonoAndChannellessBuffersAreHandled)
{
    auto p = prepared();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> mono (1, 256);
    mono.clear();
    mono.setSample (0, 10, 0.5f);
    p->processBlock (mono, midi);
    EXPECT_EQ (inside (*p).memoryWritePos(), 256);

    juce::AudioBuffer<float> none (0, 128);
    p->processBlock (none, midi);
    // A buffer with no channels still moves the counters by its 128 samples, from 256 to 384.
    EXPECT_EQ (inside (*p).memoryWritePos(), 384) << "counters advance also without channels";
    EXPECT_EQ (inside (*p).outputHistoryWritePos().load(), 384);
}
