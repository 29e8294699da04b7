// The render engine's readers remember their last zero-crossing search instead of scanning
// the whole window on every call, and the strategies follow the bar and beat positions
// step by step instead of dividing on every sample. CLOUD, SHIMMER and the readers of GHOST
// and MEMORY (and what hears only MEMORY and the dry input) run ahead of the chain, their
// fades as plain loops, wherever they read only what was written before the chunk the
// chain is about to write (SPACE's taps too); at 4000 Hz a render is long enough for
// MEMORY's bars back to reach what it played, at 1000 Hz for the ring to wrap under the taps.
// Where no stage shares state with another and only the first reads the memory as it is
// written, the chain runs stage by stage over each chunk. Whole renders must stay identical,
// sample for sample, to the literal engine (engine/LiteralEngine.h), written apart from it
// the way the algorithm reads: scanning and dividing on every call.
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace marovane::test;

namespace
{
using Input = std::function<float (int, int)>;

struct EquivalenceCase
{
    const char* name;
    Recipe recipe;
    Input input;
    int blockSize;
    /** Tempo and wild move while the recipe plays: bars shrink under the bar position,
        fragment and slice lengths change between blocks. */
    bool moving = false;
    /** Odd and tiny rates: rings of a few thousand samples that the renders wrap many times,
        reader windows that wrap them, fades and fragments at their minimum lengths. */
    double rate = 48000.0;
    /** A host may hand over a single channel: the shared readers then serve one channel only. */
    int channels = 2;
};

Recipe chain (int a, int b, int c, int count, bool cloud, bool shimmer, uint32_t seed = 7)
{
    Recipe r;
    r.primary = a;
    r.secondary = b;
    r.tertiary = c;
    r.count = count;
    r.cloud = cloud;
    r.shimmer = shimmer;
    r.seed = seed;
    r.sliceDiv = 6;
    r.rotation = 2;
    return r;
}

Recipe withSlices (Recipe r, int sliceDiv, int rotation)
{
    r.sliceDiv = sliceDiv;
    r.rotation = rotation;
    return r;
}

std::vector<float> render (const EquivalenceCase& c, bool literally)
{
    auto p = makePrepared (c.rate, c.blockSize);
    inside (*p).renderLiterally (literally);
    inside (*p).keyConfidence() = 0.6f;
    p->wildAmount = 0.7f;
    FixedTempoPlayHead host (120.0);
    p->setPlayHead (&host);

    std::vector<float> out;
    int frame = 0;
    const auto play = [&] (int numSamples)
    {
        const int start = frame;
        process (*p, numSamples, c.blockSize, [&] (int i, int ch) { return c.input (start + i, ch); },
                 [&] (int, int, float o) { out.push_back (o); }, c.channels);
        frame += numSamples;
    };
    const auto move = [&] (double bpm, float wild)
    {
        if (c.moving)
        {
            host.bpm = bpm;
            p->wildAmount = wild;
        }
    };

    // Listen for a second, then play the recipe (with its switch crossfade), then switch again.
    play (48000);
    out.clear();
    MarovaneAudioProcessor::EngineRequests engage;
    engage.engage = true;
    p->publishRecipe (c.recipe, engage);
    play (36000);
    move (171.0, 0.95f);
    play (36000);
    auto next = c.recipe;
    next.seed += 3;
    p->publishRecipe (next, engage);
    play (36000);
    move (63.0, 0.1f);
    play (36000);
    p->setPlayHead (nullptr);
    return out;
}

const Input music = [] (int i, int ch) { return musicLike (i, ch, 48000.0); };
const Input silence = [] (int, int) { return 0.0f; };
const Input dc = [] (int, int ch) { return ch == 0 ? 0.3f : -0.2f; };
const Input alternating = [] (int i, int) { return i % 2 ? 0.5f : -0.5f; };
/** Flat stretches of a few thousand frames at levels that change sign, pass through zero and
    differ between the channels: a reader's window sees a flat memory end and begin. */
const Input steps = [] (int i, int ch)
{
    static constexpr float levels[5] = { 0.3f, 0.0f, -0.2f, -0.0f, 0.45f };
    return levels[(i / (2900 + 700 * ch)) % 5];
};
const Input bursts = [] (int i, int ch) { return (i / 4000) % 3 == 0 ? musicLike (i, ch, 48000.0) * 2.0f : 0.0f; };

/** Broadband music with transients: noise struck like a drum every 5000 frames, decaying,
    over the plucked tones; a hash of the frame, so both renders hear the same. */
float noiseAt (int i, int ch)
{
    uint32_t h = (uint32_t) i * 747796405u + (uint32_t) ch * 2891336453u + 12345u;
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    return (float) (h & 0xffff) / 32768.0f - 1.0f;
}
const Input broadband = [] (int i, int ch)
{
    const float strike = std::exp (-(float) (i % 5000) / 600.0f);
    return 0.6f * strike * noiseAt (i, ch) + musicLike (i, ch, 48000.0);
};
const Input hot = [] (int i, int ch) { return 6.0f * broadband (i, ch); };
/** Hot and flat for thousands of frames: a slow one-pole stage settles past its limit. */
const Input hotSteps = [] (int i, int ch) { return 6.0f * steps (i, ch); };
} // namespace

class RenderEquivalence : public testing::TestWithParam<EquivalenceCase> {};

TEST_P (RenderEquivalence, RendersExactlyLikeTheLiteralEngine)
{
    const auto& c = GetParam();
    const auto literal = render (c, true);
    const auto fast = render (c, false);
    ASSERT_EQ (literal.size(), fast.size());

    // Two silent renders would agree for nothing: whatever plays sound must come out.
    bool inputSounds = false;
    for (int i = 0; i < 48000 && ! inputSounds; ++i)
        inputSounds = c.input (i, 0) != 0.0f;
    const bool outputSounds = std::any_of (literal.begin(), literal.end(), [] (float o) { return o != 0.0f; });
    EXPECT_TRUE (outputSounds || ! inputSounds) << c.name << " rendered silence";

    for (size_t i = 0; i < literal.size(); ++i)
        ASSERT_EQ (literal[i], fast[i]) << c.name << " differs at output sample " << i;
}

using S = MarovaneAudioProcessor::Strategy;

INSTANTIATE_TEST_SUITE_P (Engine, RenderEquivalence, testing::Values (
    EquivalenceCase { "heaviest on music", chain (S::ghost, S::memory, S::fracture, 3, true, true), music, 512 },
    EquivalenceCase { "heaviest on silence", chain (S::ghost, S::memory, S::fracture, 3, true, true), silence, 512 },
    EquivalenceCase { "heaviest on dc", chain (S::ghost, S::memory, S::fracture, 3, true, true), dc, 512 },
    // A flat memory: every candidate of a reader's window scores alike and the nearest wins,
    // so a reader that holds its delay takes whole stretches of newcomers at once.
    EquivalenceCase { "slowest on silence", chain (S::memory, S::rearrange, S::age, 3, true, true), silence, 512 },
    EquivalenceCase { "slowest on dc", chain (S::memory, S::rearrange, S::age, 3, true, true), dc, 512 },
    EquivalenceCase { "ghost and memory on steps, tempo and wild moving", chain (S::ghost, S::memory, S::age, 3, true, true), steps, 256, true },
    EquivalenceCase { "memory and ghost on steps at 4000 Hz, reads across the forgotten lap", chain (S::memory, S::ghost, S::space, 3, true, true), steps, 128, true, 4000.0 },
    EquivalenceCase { "heaviest on alternating signs", chain (S::ghost, S::memory, S::fracture, 3, true, true), alternating, 64 },
    EquivalenceCase { "heaviest on bursts, odd blocks", chain (S::ghost, S::memory, S::fracture, 3, true, true), bursts, 37 },
    EquivalenceCase { "heaviest, tempo and wild moving", chain (S::ghost, S::memory, S::fracture, 3, true, true), music, 333, true },
    EquivalenceCase { "memory twice in the chain", chain (S::memory, S::memory, S::ghost, 3, false, false), music, 256 },
    EquivalenceCase { "ghost twice in the chain", chain (S::ghost, S::space, S::ghost, 3, false, true), music, 256 },
    EquivalenceCase { "cloud only, one-sample blocks", chain (S::space, S::age, S::drift, 1, true, false), music, 1 },
    EquivalenceCase { "rearrange and ghost", chain (S::rearrange, S::ghost, S::bloom, 2, false, true, 0xfffffff0u), bursts, 4096 },
    EquivalenceCase { "rearrange, tempo and wild moving", chain (S::rearrange, S::negativeSpace, S::age, 3, false, false), music, 100, true },
    EquivalenceCase { "rearrange, odd slices turning backwards", withSlices (chain (S::rearrange, S::memory, S::ghost, 2, true, true), 13, -7), music, 512, true },
    EquivalenceCase { "rearrange, extreme slices", withSlices (chain (S::rearrange, S::fracture, S::drift, 3, false, false), 2147483647, -2147483647 - 1), music, 256, true },
    EquivalenceCase { "rearrange on dc", chain (S::rearrange, S::space, S::drift, 3, true, false), dc, 512, true },
    EquivalenceCase { "drift, bloom, space moving", chain (S::drift, S::bloom, S::space, 3, false, true), bursts, 160, true },
    EquivalenceCase { "age, negative space, fracture moving", chain (S::age, S::negativeSpace, S::fracture, 3, true, false), music, 17, true },
    EquivalenceCase { "negative space on alternating signs", chain (S::negativeSpace, S::memory, S::rearrange, 3, false, true), alternating, 512, true },
    EquivalenceCase { "fracture on silence", chain (S::fracture, S::age, S::ghost, 2, false, false), silence, 1024, true },
    EquivalenceCase { "heaviest at 11025 Hz", chain (S::ghost, S::memory, S::fracture, 3, true, true), music, 1000, true, 11025.0 },
    EquivalenceCase { "memory then age, memory heard at 4000 Hz", chain (S::memory, S::age, S::space, 2, false, false), music, 256, true, 4000.0 },
    EquivalenceCase { "fracture, memory, space, voices at 4000 Hz", chain (S::fracture, S::memory, S::space, 3, true, true), bursts, 100, true, 4000.0 },
    EquivalenceCase { "rearrange chain at 200 Hz", chain (S::rearrange, S::drift, S::memory, 3, true, true), bursts, 300, true, 200.0 },
    EquivalenceCase { "space and bloom at 1000 Hz, taps across the ring's end", chain (S::space, S::bloom, S::age, 3, false, false), music, 100, true, 1000.0 },
    EquivalenceCase { "negative space chain at 44100.5 Hz", chain (S::negativeSpace, S::age, S::bloom, 3, true, true), alternating, 77, false, 44100.5 },
    EquivalenceCase { "heaviest on a mono buffer", chain (S::ghost, S::memory, S::fracture, 3, true, true), music, 333, true, 48000.0, 1 },
    EquivalenceCase { "age first, ghost and space after, mono", chain (S::age, S::ghost, S::space, 3, true, true), music, 256, true, 48000.0, 1 },
    EquivalenceCase { "ghost first, bloom and negative space after", chain (S::ghost, S::bloom, S::negativeSpace, 3, true, true), bursts, 128, true },
    EquivalenceCase { "fracture first on alternating signs, slew limiting", chain (S::fracture, S::negativeSpace, S::space, 3, false, false), alternating, 512 },
    EquivalenceCase { "fracture and drift after memory at 16 Hz, reads near the ring's length", chain (S::memory, S::fracture, S::drift, 3, false, false), music, 256, true, 16.0 },
    EquivalenceCase { "rearrange after fracture at 6 Hz, reads a bar back in a ring of 384", chain (S::fracture, S::rearrange, S::age, 3, false, false), broadband, 160, true, 6.0 },
    EquivalenceCase { "rearrange last at 6 Hz, chunks that fit beside a bar", chain (S::drift, S::age, S::rearrange, 3, false, false), bursts, 100, true, 6.0 },
    EquivalenceCase { "rearrange last at 6 Hz, slices at their minimum reaching past the bar", withSlices (chain (S::drift, S::age, S::rearrange, 3, false, false), 16, 3), bursts, 100, true, 6.0 },
    EquivalenceCase { "rearrange last, a bar ending 205 frames into a slice of 391", withSlices (chain (S::memory, S::age, S::rearrange, 3, false, false), 245, 2), music, 512 },
    // Every strategy once in every stage position, cheap rates so the literal engine keeps up.
    EquivalenceCase { "rearrange, drift, fracture", chain (S::rearrange, S::drift, S::fracture, 3, true, false), broadband, 2, true, 8000.0 },
    EquivalenceCase { "ghost, age, negative space", chain (S::ghost, S::age, S::negativeSpace, 3, false, true), broadband, 4096, true, 8000.0 },
    EquivalenceCase { "bloom, space, memory", chain (S::bloom, S::space, S::memory, 3, true, true), broadband, 512, false, 22050.0 },
    EquivalenceCase { "drift, fracture, rearrange", chain (S::drift, S::fracture, S::rearrange, 3, false, false), broadband, 129, true, 8000.0 },
    EquivalenceCase { "age, negative space, ghost", chain (S::age, S::negativeSpace, S::ghost, 3, true, true), broadband, 256, true, 8000.0 },
    EquivalenceCase { "space, memory, bloom", chain (S::space, S::memory, S::bloom, 3, false, true, 15u), broadband, 1000, true, 8000.0 },
    EquivalenceCase { "fracture, rearrange, drift", chain (S::fracture, S::rearrange, S::drift, 3, true, false), broadband, 64, true, 8000.0 },
    EquivalenceCase { "negative space, ghost, age", chain (S::negativeSpace, S::ghost, S::age, 3, false, false), broadband, 3, true, 8000.0 },
    EquivalenceCase { "memory, bloom, space", chain (S::memory, S::bloom, S::space, 3, true, true, 30u), broadband, 512, true, 8000.0 },
    // A document may repeat a strategy: two stages then share its state.
    EquivalenceCase { "age twice", chain (S::age, S::age, S::memory, 3, false, false, 0u), broadband, 256, true, 8000.0 },
    EquivalenceCase { "negative space first and last", chain (S::negativeSpace, S::age, S::negativeSpace, 3, false, false), bursts, 200, true, 8000.0 },
    EquivalenceCase { "fracture three times", chain (S::fracture, S::fracture, S::fracture, 3, false, false), broadband, 256, true, 8000.0 },
    EquivalenceCase { "drift three times", chain (S::drift, S::drift, S::drift, 3, false, false), broadband, 300, true, 8000.0 },
    EquivalenceCase { "bloom twice around space", chain (S::bloom, S::space, S::bloom, 3, false, false), broadband, 512, true, 8000.0 },
    EquivalenceCase { "space twice", chain (S::space, S::space, S::age, 2, true, false), broadband, 512, true, 8000.0 },
    EquivalenceCase { "rearrange twice", chain (S::rearrange, S::rearrange, S::ghost, 3, false, true), broadband, 256, true, 8000.0 },
    EquivalenceCase { "memory first, age second, memory reads wrapping the small ring", chain (S::memory, S::age, S::fracture, 3, false, false, 0u), broadband, 128, true, 200.0 },
    EquivalenceCase { "memory first, age second, one stage ahead", chain (S::memory, S::age, S::drift, 2, true, false, 30u), broadband, 512, true, 8000.0 },
    // The rates at the top of the range: taps a beat and more back, wide reader windows.
    EquivalenceCase { "space, drift, fracture at 192 kHz", chain (S::space, S::drift, S::fracture, 3, false, false), broadband, 4096, true, 192000.0 },
    EquivalenceCase { "rearrange, negative space, bloom at 96 kHz", chain (S::rearrange, S::negativeSpace, S::bloom, 3, false, false), broadband, 1024, true, 96000.0 },
    // A hot input: the memory hands later stages reads far beyond what a stage may pass on,
    // in a chain that runs stage by stage, so each stage's limit is what the sum hears.
    EquivalenceCase { "hot input past the stage limits, in passes", chain (S::age, S::space, S::fracture, 3, false, false), hot, 512, true, 8000.0 },
    EquivalenceCase { "rearrange first on a hot input, held slices past the stage limit", chain (S::rearrange, S::bloom, S::ghost, 3, false, false), hot, 512, true, 8000.0 },
    EquivalenceCase { "memory first on hot steps, its tone past the stage limit", chain (S::memory, S::space, S::ghost, 3, false, false), hotSteps, 512, true, 8000.0 }),
    [] (const auto& param) { return std::to_string (param.index); });

//==============================================================================
// Whole sessions: what a user and a host do while a recipe plays, fired at chosen blocks
// on a fast and a literal processor side by side, whose outputs must agree block by block.
// A third, fast processor has its rings silenced by hand at every clear and switch, just
// before the block that takes it over, as they once were by a loop over every sample: the
// marks that stand in for that loop must not change a single bit.
namespace
{
enum class Action
{
    play,           // a preset's recipe handed over, engaged
    makeItHappen,   // MAKE IT HAPPEN: analysis, a drawn recipe, the fresh start
    keep,           // KEEP
    again,          // AGAIN (evolving the kept direction once KEEP was pressed)
    undo,
    capture,        // slot A
    recall,
    saveState,      // the host saves the state ...
    restoreState,   // ... and restores it later
    clear,          // CLEAR MEMORY
    prepareAgain,   // the host prepares again, at half the rate
    moveTempoAndWild
};

struct Event
{
    int block;
    Action action;
};

struct SessionCase
{
    const char* name;
    Recipe recipe;
    Input input;
    int blockSize;
    double rate;
    int blocks;
    std::vector<Event> events;
    int channels = 2;
};

struct Side
{
    std::unique_ptr<Processor> processor;
    FixedTempoPlayHead host { 120.0 };
};

void perform (Action action, Side& side, const SessionCase& c, juce::MemoryBlock& savedState, uint32_t& seed)
{
    auto& p = *side.processor;
    MarovaneAudioProcessor::EngineRequests engage;
    engage.engage = true;
    switch (action)
    {
        case Action::play:             p.publishRecipe (c.recipe, engage); break;
        case Action::makeItHappen:     p.triggerWithSeed (seed++); break;
        case Action::keep:             p.keep(); break;
        case Action::again:            p.again(); break;
        case Action::undo:             p.undo(); break;
        case Action::capture:          p.captureSlot (0); break;
        case Action::recall:           p.recallSlot (0); break;
        case Action::saveState:        p.getStateInformation (savedState); break;
        case Action::restoreState:     p.setStateInformation (savedState.getData(), (int) savedState.getSize()); break;
        case Action::clear:            p.clearMemoryAndReset (false); break;
        case Action::prepareAgain:     p.prepareToPlay (c.rate / 2.0, c.blockSize); break;
        case Action::moveTempoAndWild: side.host.bpm = side.host.bpm > 100.0 ? 67.0 : 173.0; p.wildAmount = 1.0f - p.wildAmount.load(); break;
    }
}

void writeSilenceOver (juce::AudioBuffer<float>& ring)
{
    for (int ch = 0; ch < ring.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear (ring.getWritePointer (ch), ring.getNumSamples());
}

/** What a clear and a switch forget, written over with silence: every ring at a clear, the
    feedback line at a switch to a generated or published recipe. */
void silenceWhatIsForgotten (Action action, Processor& p)
{
    const bool clears = action == Action::clear;
    const bool switches = action == Action::play || action == Action::makeItHappen || action == Action::again;
    if (clears)
    {
        writeSilenceOver (inside (p).phraseMemory());
        writeSilenceOver (inside (p).outputHistory());
    }
    if (clears || switches)
        writeSilenceOver (inside (p).feedbackBuffer());
}

constexpr int numSides = 3;   // fast, literal, fast with its rings silenced by hand
} // namespace

class RenderEquivalenceOverASession : public testing::TestWithParam<SessionCase> {};

TEST_P (RenderEquivalenceOverASession, RendersExactlyLikeTheLiteralEngine)
{
    const auto& c = GetParam();
    Side sides[numSides];
    juce::MemoryBlock savedState[numSides];
    uint32_t seeds[numSides] = { 11, 11, 11 };
    for (int s = 0; s < numSides; ++s)
    {
        sides[s].processor = makePrepared (c.rate, c.blockSize, s == 1 ? Engine::literal : Engine::fast);
        inside (*sides[s].processor).keyConfidence() = 0.6f;
        sides[s].processor->wildAmount = 0.7f;
        sides[s].processor->setPlayHead (&sides[s].host);
    }

    juce::AudioBuffer<float> buffers[numSides] { { c.channels, c.blockSize }, { c.channels, c.blockSize },
                                                 { c.channels, c.blockSize } };
    juce::MidiBuffer midi;
    bool sounded = false;
    for (int block = 0; block < c.blocks; ++block)
    {
        for (const auto& event : c.events)
        {
            if (event.block != block)
                continue;
            for (int s = 0; s < numSides; ++s)
                perform (event.action, sides[s], c, savedState[s], seeds[s]);
            // AGAIN draws from the clock: the other sides play the very recipe the fast side drew.
            if (event.action == Action::again)
                for (int s = 1; s < numSides; ++s)
                    sides[s].processor->publishRecipe (inside (*sides[0].processor).handOverGroup().pending);
            silenceWhatIsForgotten (event.action, *sides[2].processor);
        }

        for (auto& buffer : buffers)
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                    buffer.setSample (ch, i, c.input (block * c.blockSize + i, ch));
        for (int s = 0; s < numSides; ++s)
            sides[s].processor->processBlock (buffers[s], midi);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.blockSize; ++i)
            {
                sounded |= buffers[1].getSample (ch, i) != 0.0f;
                ASSERT_EQ (buffers[1].getSample (ch, i), buffers[0].getSample (ch, i))
                    << c.name << ": literal against fast, block " << block << ", channel " << ch << ", sample " << i;
                ASSERT_EQ (buffers[2].getSample (ch, i), buffers[0].getSample (ch, i))
                    << c.name << ": rings silenced by hand against marked, block " << block << ", channel " << ch
                    << ", sample " << i;
            }
    }
    EXPECT_TRUE (sounded) << c.name << " rendered silence";
    for (auto& side : sides)
        side.processor->setPlayHead (nullptr);
}

INSTANTIATE_TEST_SUITE_P (Engine, RenderEquivalenceOverASession, testing::Values (
    SessionCase { "MAKE IT HAPPEN twice, then UNDO twice", chain (S::ghost, S::memory, S::fracture, 3, true, true, 30u), broadband, 256, 8000.0, 240,
                  { { 60, Action::makeItHappen }, { 100, Action::makeItHappen }, { 101, Action::undo }, { 150, Action::undo },
                    { 180, Action::moveTempoAndWild } } },
    SessionCase { "a preset, KEEP, then AGAIN twice", chain (S::rearrange, S::age, S::space, 3, true, false), broadband, 100, 8000.0, 500,
                  { { 20, Action::play }, { 150, Action::keep }, { 200, Action::again }, { 203, Action::again }, { 350, Action::moveTempoAndWild } } },
    SessionCase { "capture, a new accident, recall", chain (S::memory, S::negativeSpace, S::ghost, 3, false, true, 15u), music, 512, 8000.0, 160,
                  { { 5, Action::play }, { 60, Action::capture }, { 70, Action::makeItHappen }, { 90, Action::recall },
                    { 91, Action::moveTempoAndWild }, { 120, Action::recall } } },
    SessionCase { "the host saves, the user moves on, the host restores", chain (S::bloom, S::drift, S::memory, 3, true, true, 30u), bursts, 333, 8000.0, 150,
                  { { 3, Action::play }, { 40, Action::saveState }, { 50, Action::makeItHappen }, { 80, Action::restoreState },
                    { 81, Action::undo }, { 100, Action::restoreState } } },
    SessionCase { "CLEAR MEMORY while playing, then a new accident", chain (S::ghost, S::memory, S::fracture, 3, true, true, 30u), broadband, 256, 8000.0, 200,
                  { { 10, Action::play }, { 80, Action::clear }, { 81, Action::makeItHappen }, { 140, Action::clear }, { 160, Action::play } } },
    SessionCase { "the host prepares again at another rate mid-render", chain (S::space, S::ghost, S::memory, 3, true, true, 30u), broadband, 512, 16000.0, 200,
                  { { 10, Action::play }, { 90, Action::prepareAgain }, { 91, Action::makeItHappen }, { 150, Action::moveTempoAndWild } } },
    SessionCase { "events inside the switch fade, one-sample blocks", chain (S::age, S::ghost, S::rearrange, 3, true, true), music, 1, 2000.0, 12000,
                  { { 100, Action::play }, { 400, Action::makeItHappen }, { 500, Action::undo }, { 600, Action::play }, { 700, Action::clear },
                    { 750, Action::play }, { 9000, Action::moveTempoAndWild } } },
    SessionCase { "events on a mono buffer", chain (S::memory, S::age, S::bloom, 2, true, true, 30u), broadband, 64, 8000.0, 900,
                  { { 30, Action::play }, { 300, Action::capture }, { 400, Action::makeItHappen }, { 500, Action::recall }, { 600, Action::clear },
                    { 700, Action::play } }, 1 },
    // Clears and switches at odd places. At 1000 Hz the memory is 128 blocks of 500 frames
    // and the feedback line 16: the renders wrap both many times, and blocks of 333 frames
    // put the end of the first lap after a clear inside a block.
    SessionCase { "CLEAR MEMORY right after prepare, then a switch at once", chain (S::space, S::memory, S::ghost, 3, true, true, 30u), broadband, 333, 1000.0, 500,
                  { { 0, Action::clear }, { 0, Action::play }, { 1, Action::makeItHappen }, { 250, Action::makeItHappen } } },
    SessionCase { "CLEAR MEMORY twice in a block and again in the next, mid-wrap", chain (S::fracture, S::memory, S::drift, 3, true, true, 30u), broadband, 333, 1000.0, 700,
                  { { 5, Action::play }, { 230, Action::clear }, { 230, Action::clear }, { 231, Action::clear }, { 232, Action::play },
                    { 300, Action::moveTempoAndWild }, { 420, Action::capture }, { 500, Action::makeItHappen } } },
    SessionCase { "switches and a clear during the switch fade, the feedback line mid-wrap", chain (S::ghost, S::rearrange, S::bloom, 3, true, true, 30u), music, 37, 1000.0, 5000,
                  { { 10, Action::play }, { 433, Action::makeItHappen }, { 434, Action::play }, { 436, Action::clear }, { 437, Action::play },
                    { 1800, Action::keep }, { 1801, Action::again }, { 2500, Action::capture }, { 2600, Action::clear }, { 2601, Action::recall },
                    { 3000, Action::makeItHappen } } },
    SessionCase { "a clear, then the memory's first lap read back by every tap", chain (S::memory, S::space, S::bloom, 3, true, true, 30u), bursts, 500, 1000.0, 400,
                  { { 3, Action::play }, { 140, Action::clear }, { 141, Action::play }, { 200, Action::moveTempoAndWild } } }),
    [] (const auto& param) { return std::to_string (param.index); });
