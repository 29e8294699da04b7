// What the chain hears that can be made before it, for a whole chunk: CLOUD's and SHIMMER's
// reads, the reads of MEMORY's and GHOST's readers, BLOOM's and SPACE's taps, MEMORY first
// in the chain and AGE's curve. Each is made only where its reads land behind the chunk the
// chain is about to write (readsLandBehindChunk), so it finds the very samples the chain
// would; the readers' calls are made in the chain's order, with the write position each
// frame will have, so their state ends where the chain would leave it.
#include "ChainSteps.h"
#include "CpuFeatures.h"
#include "RunOfTanh.h"
#include "StrategyProperties.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

using marovane::advanceRingPosition;
using marovane::nextRingPosition;

namespace
{
/** One stretch of an equal-power fade: one gain of each kind and one sample of each read per step. */
[[gnu::always_inline]] inline void blendFadeSteps (float* result, const float* from, const float* to, const float* out,
                                                   const float* in, int n) noexcept
{
    for (int t = 0; t < n; ++t)
        result[t] = from[t] * out[t] + to[t] * in[t];
}

#if MAROVANE_AVX2_VERSIONS
[[gnu::target ("avx2")]] void blendFadeAvx2 (float* result, const float* from, const float* to, const float* out,
                                             const float* in, int n) noexcept
{
    blendFadeSteps (result, from, to, out, in, n);
}
#endif

/** The same, eight lanes at a time where the CPU has them. */
inline void blendFade (float* result, const float* from, const float* to, const float* out, const float* in, int n) noexcept
{
#if MAROVANE_AVX2_VERSIONS
    if (marovane::cpuHasAvx2)
        return blendFadeAvx2 (result, from, to, out, in, n);
#endif
    blendFadeSteps (result, from, to, out, in, n);
}

/** How far back the smoothed reads of a chunk can reach. A reader only ever reads around
    the delays it is asked for (its zero-crossing window) and the delays it already holds;
    a score also reads the sample one further back. */
struct ReadReach
{
    int nearest = std::numeric_limits<int>::max(), farthest = 0;

    void add (int delay, int spread) noexcept
    {
        nearest = juce::jmin (nearest, delay - spread);
        farthest = juce::jmax (farthest, delay + spread + 1);
    }

    void addHeld (const MarovaneAudioProcessor::SmoothReader& r) noexcept
    {
        if (r.currentDelay >= 2)   // an unused reader takes its first target at once
            for (const int d : { r.currentDelay, r.fromDelay, r.targetDelay })
                add (d, 0);
    }

    /** Whether the reads land behind the chunk, and within what the memory heard since its
        last clear (`heardDepth` behind the chunk's first frame): the reads made ahead read
        the ring as it is, so none of them may reach a forgotten frame. */
    bool behindChunk (int frames, int memoryLength, long long heardDepth) const noexcept
    {
        return marovane::readsLandBehindChunk (nearest, farthest, frames, memoryLength) && farthest <= heardDepth;
    }
};

typedef float FourFloats __attribute__ ((vector_size (16)));
typedef int32_t FourInts __attribute__ ((vector_size (16)));

/** Whether the eight floats from `at` all equal `value`, compared side by side. */
inline bool eightEqual (const float* at, float value) noexcept
{
    FourFloats a, b;
    std::memcpy (&a, at, sizeof a);
    std::memcpy (&b, at + 4, sizeof b);
    const FourInts same = (a == value) & (b == value);   // each lane all ones where both match
    return (same[0] & same[1] & same[2] & same[3]) != 0;
}

/** How many calls of a slide from write position p on (up to `calls`, within the ring's lap)
    find both samples of their newcomers' pairs equal to one value, in the window from delay
    lo, and that pair's score: each of them then scores like the one before. Equal as floats
    is equal in score (+0 and -0 both count as a crossing). Only where the pairs lie in one
    run of the ring and are heard: 0 where they cross index 0, or lie on the lap before while
    the memory holds forgotten frames (the reads made ahead never reach those). */
inline int flatNewcomers (const float* samples, int length, int p, int lo, bool forgetsBeyondWriter, int calls,
                          float& score) noexcept
{
    const int newest = p - lo;   // the first newcomer's newer sample, before wrapping
    if (newest == 0 || (newest < 0 && forgetsBeyondWriter))
        return 0;

    const float* run = samples + (newest > 0 ? newest : newest + length);
    const int stretch = juce::jmin (calls, length - p);
    const int end = newest > 0 ? stretch : juce::jmin (stretch, -newest);
    const float value = run[-1];
    int flat = 0;
    while (flat + 8 <= end && eightEqual (run + flat, value))
        flat += 8;
    while (flat < end && run[flat] == value)
        ++flat;
    score = zeroCrossingScoreOf (value, value);
    return flat;
}
} // namespace

bool marovane::FastEngine::voicesReadBeforeChunk (int frames, bool cloud, bool shimmer) const noexcept
{
    const int radius = rate.zeroCrossingRadius;
    ReadReach reach;
    if (cloud)
    {
        for (int c = 0; c < 2; ++c)
        {
            int d[3];
            cloudDelays (c, d);
            for (const int delay : d)
                reach.add (delay, radius);
        }
        for (int voice = 1; voice <= 3; ++voice)
            reach.addHeld (readers[voice]);
    }
    if (shimmer)
    {
        reach.add (rate.shimmerDelay, radius);
        reach.addHeld (readers[4]);
    }
    return reach.behindChunk (frames, phraseMemory.getNumSamples(), heardDepth());
}

bool marovane::FastEngine::readVoicesAhead (int numChannels, int frames, bool cloud, bool shimmer)
{
    // CLOUD and SHIMMER hear only the memory, never the chain. When everything their readers
    // can read this chunk was written before it, their reads are made first, reader by
    // reader (each has a state of its own), and the shimmer's are folded: its libm calls
    // then run back to back instead of waiting on the chain. Their tones are stepped later,
    // in the chain's tail.
    if (! (cloud || shimmer) || ! voicesReadBeforeChunk (frames, cloud, shimmer))
        return false;

    auto& reads = scratch.voices.reads;
    if (cloud)
    {
        int d[2][3];
        cloudDelays (0, d[0]);
        cloudDelays (1, d[1]);
        for (int tap = 0; tap < 3; ++tap)
            readAhead (1 + tap, { d[0][tap], d[1][tap] }, rate.cloudFade, numChannels, 0, frames, reads[tap]);
    }

    if (shimmer)
    {
        readAhead (4, { rate.shimmerDelay, rate.shimmerDelay }, rate.shimmerFade, numChannels, 0, frames, reads[3]);
        for (int c = 0; c < numChannels; ++c)
            for (int j = 0; j < frames; ++j)
                reads[3][c][j] = shimmerFolded (c, reads[3][c][j]);
    }
    return true;
}

void marovane::FastEngine::readAhead (int voice, const int (&delays)[2], int fadeSamples, int numChannels,
                                        int firstFrame, int endFrame, ChunkChannels& reads, int firstChannel)
{
    // Every call the chain would make, in its order: frame by frame, channel by channel
    // (numChannels of them from firstChannel on: a reader of one channel serves one).
    // A running fade ignores the delay asked for, so its calls up to the fade's end are
    // plain loops over two fixed delays and the fade table; a stretch in which the reader
    // holds its delay is its slide and plain reads; the rest goes through the reader as
    // usual, at the write position the chain will have at that frame.
    auto& r = readers[voice];
    const auto& gains = scratch.fades.readers[voice];
    const int length = phraseMemory.getNumSamples();
    const int chunkStart = memoryWritePos;
    const int calls = (endFrame - firstFrame) * numChannels;
    const int frames = endFrame;

    int j = firstFrame, c = 0, position = advanceRingPosition (chunkStart, firstFrame, length);
    for (int k = 0; k < calls;)
    {
        int made = 1;
        if (r.fadeRemaining > 0 && gains.length() == r.fadeLength)
        {
            made = juce::jmin (r.fadeRemaining, calls - k);
            fadeAhead (r, gains, made, numChannels, j, c, position, reads, firstChannel);
            r.fadeRemaining -= made;
            if (r.fadeRemaining <= 0)
                r.currentDelay = r.targetDelay;
        }
        else if (const int held = c == 0 ? framesHeldAhead (voice, delays, numChannels, j, frames, position, reads, firstChannel) : 0;
                 held > 0)
        {
            made = held * numChannels;
        }
        else
        {
            reads[firstChannel + c][j] = smoothReadAt (firstChannel + c, delays[c], voice, fadeSamples, position);
        }

        k += made;
        const int reached = c + made;   // calls from the start of frame j
        // One call (the usual step) moves on without dividing.
        const int framesOn = made == 1 ? (reached == numChannels ? 1 : 0) : reached / numChannels;
        c = reached - framesOn * numChannels;
        j += framesOn;
        position = advanceRingPosition (position, framesOn, length);
    }
}

int marovane::FastEngine::framesHeldAhead (int voice, const int (&delays)[2], int numChannels, int j, int frames,
                                             int position, ChunkChannels& reads, int firstChannel)
{
    // A reader that is not fading, whose every call from frame j on slides its window and
    // finds a candidate within two samples of the delay it holds, keeps that delay: such a
    // stretch of frames is the slide alone (run on copies first to find where it ends, but
    // for the last channel), then plain reads at the held delay.
    auto& r = readers[voice];
    const int held = r.targetDelay;
    const int length = phraseMemory.getNumSamples();
    if (r.fadeRemaining > 0 || r.currentDelay < 2 || held >= length)
        return 0;

    // The last channel's slide ends the stretch where it breaks: it is kept at once.
    const int lastChannel = numChannels - 1;
    int stretch = frames - j;
    for (int c = 0; c < numChannels && stretch > 0; ++c)
        stretch = slideWhileHolding (voice, firstChannel + c, juce::jmax (2, delays[c]), position, stretch, held,
                                     c == lastChannel);
    if (stretch <= 0)
        return 0;

    for (int c = 0; c < numChannels; ++c)
    {
        if (c != lastChannel)
            slideWhileHolding (voice, firstChannel + c, juce::jmax (2, delays[c]), position, stretch, held, true);
        // The reads at one delay are runs of the memory, broken only where the ring wraps.
        const float* samples = phraseMemory.getReadPointer (firstChannel + c);
        for (int f = 0, p = position; f < stretch;)
        {
            const int from = p - held < 0 ? p - held + length : p - held;
            const int run = juce::jmin (stretch - f, length - from, length - p);
            std::copy (samples + from, samples + from + run, reads[firstChannel + c] + j + f);
            f += run;
            p = advanceRingPosition (p, run, length);
        }
    }
    r.currentDelay = held;
    return stretch;
}

int marovane::FastEngine::slideWhileHolding (int voice, int c, int requestedDelay, int position, int maxCalls,
                                               int held, bool commit) noexcept
{
    // Exactly slideZeroCrossing, call after call, while each result would be held.
    auto& cache = scratch.zeroCrossings[voice][c];
    if (! cache.valid || cache.requestedDelay != requestedDelay || cache.nextWritePos != position)
        return 0;

    const int length = phraseMemory.getNumSamples();
    const float* samples = phraseMemory.getReadPointer (c);
    const bool forgets = memoryHoldsForgotten();
    const int lo = cache.lo, hi = cache.hi;
    int best = cache.best, last = cache.writePos, p = position, calls = 0;
    float bestScore = cache.bestScore;
    for (; calls < maxCalls && best < hi; ++calls)
    {
        // In a flat memory (silence, DC) the newcomers score alike, each
        // ties with the one before and wins: the whole stretch is taken at once.
        float flatScore = 0.0f;
        if (const int flat = flatNewcomers (samples, length, p, lo, forgets, maxCalls - calls, flatScore);
            flat > 1 && flatScore <= bestScore && std::abs (lo - held) < 3)
        {
            best = lo;
            bestScore = flatScore;
            last = p + flat - 1;
            p = nextRingPosition (last, length);
            calls += flat - 1;
            continue;
        }

        const float newcomer = zeroCrossingScoreBehind (samples, length, p, lo, forgets);
        const bool newcomerWins = newcomer <= bestScore;   // the smallest delay wins ties
        const int next = newcomerWins ? lo : best + 1;
        if (std::abs (next - held) >= 3)
            break;   // this call starts a fade: it goes the usual way
        best = next;
        bestScore = newcomerWins ? newcomer : bestScore;
        last = p;
        p = nextRingPosition (p, length);
    }

    if (commit && calls > 0)
    {
        cache.best = best;
        cache.bestScore = bestScore;
        cache.writePos = last;
        cache.nextWritePos = p;
    }
    return calls;
}

void marovane::FastEngine::fadeAhead (const SmoothReader& r, const EqualPowerFade& gains, int calls, int numChannels,
                                        int j, int c, int position, ChunkChannels& reads, int firstChannel) const noexcept
{
    // The fade's next `calls` calls from channel c of frame j on. The gains are taken one
    // per call, so each channel takes every numChannels-th of them (from tables laid out
    // that way, so the loops read them side by side); each channel's calls run in stretches
    // in which neither read position wraps the ring, as plain loops.
    const int length = phraseMemory.getNumSamples();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* samples = phraseMemory.getReadPointer (firstChannel + ch);
        const int skip = ch < c ? 1 : 0;   // this channel's call in frame j was already made
        int call = (ch - c) + skip * numChannels, f = j + skip;
        int p = advanceRingPosition (position, skip, length);
        while (call < calls)
        {
            int a = p - r.fromDelay, b = p - r.targetDelay;
            a += a < 0 ? length : 0;
            b += b < 0 ? length : 0;
            const int stretch = juce::jmin ((calls - call + numChannels - 1) / numChannels,
                                            length - p, length - a, length - b);
            const int remaining = r.fadeRemaining - call;
            const bool everyOther = numChannels == 2;
            blendFade (reads[firstChannel + ch] + f, samples + a, samples + b,
                       everyOther ? gains.everyOtherOutGainFrom (remaining) : gains.outGainsFrom (remaining),
                       everyOther ? gains.everyOtherInGainFrom (remaining) : gains.inGainsFrom (remaining), stretch);
            call += stretch * numChannels;
            f += stretch;
            p = advanceRingPosition (p, stretch, length);
        }
    }
}

bool marovane::FastEngine::readMemoryAhead (int numChannels, int frames)
{
    // MEMORY's reader is heard by MEMORY alone. When MEMORY plays in one stage of the chain
    // and its reads reach only what was written before the chunk, they are made first, in
    // runs of frames at one delay. Its delay follows the bar position, which the chain
    // moves on by one each frame; it is followed here instead of in the chain.
    if (block.memoryStages != 1 || numChannels == 0)
        return false;

    auto& ahead = scratch.ahead;
    SteppedDivision slice = frame.memorySlice;
    ReadReach reach;
    for (int j = 0, bar = barPhase; j < frames; ++j, bar = nextRingPosition (bar, block.barSamples))
    {
        ahead.memoryDelays[j] = memoryDelayAt (slice, bar);
        reach.add (ahead.memoryDelays[j], rate.zeroCrossingRadius);
    }
    reach.addHeld (readers[7]);
    if (! reach.behindChunk (frames, phraseMemory.getNumSamples(), heardDepth()))
        return false;

    frame.memorySlice = slice;
    readAheadInRuns (7, ahead.memoryDelays, rate.memoryFade, numChannels, frames, ahead.memoryReads, 0);
    return true;
}

bool marovane::FastEngine::readGhostAhead (int numChannels, int frames)
{
    // GHOST's readers, one per channel, are heard by GHOST alone. When GHOST plays in one
    // stage of the chain and its reads reach only what was written before the chunk, each
    // channel's reads are made first, in runs of frames at one tap. The tap follows the beat
    // position, which the chain moves on by one each frame; it is followed here instead.
    if (block.ghostStages != 1 || numChannels == 0)
        return false;

    auto& ahead = scratch.ahead;
    SteppedDivision quarter = frame.ghostQuarter;
    ReadReach reach;
    for (int j = 0, beat = beatPhase; j < frames; ++j, beat = nextRingPosition (beat, block.beatSamples))
    {
        ahead.ghostDelays[j] = block.ghostTaps[ghostTapAt (quarter, beat)];
        reach.add (ahead.ghostDelays[j], rate.zeroCrossingRadius);
    }
    for (int c = 0; c < numChannels; ++c)
        reach.addHeld (readers[5 + c]);
    if (! reach.behindChunk (frames, phraseMemory.getNumSamples(), heardDepth()))
        return false;

    frame.ghostQuarter = quarter;
    for (int c = 0; c < numChannels; ++c)
        readAheadInRuns (5 + c, ahead.ghostDelays, rate.ghostFade, 1, frames, ahead.ghostReads, c);
    return true;
}

bool marovane::FastEngine::mixTapsAhead (int strategy, int numChannels, int frames, ChunkChannels& mixed)
{
    // BLOOM's and SPACE's taps sit at fixed delays for the block and hear only the memory:
    // when all of them reach back past the chunk, the chunk's taps are runs of the memory,
    // mixed side by side before the chain instead of read per sample in it.
    if ((block.strategiesInChain & strategyBit (strategy)) == 0)
        return false;

    int d[3];
    const int taps = tapDelays (strategy, d);
    ReadReach reach;
    for (int tap = 0; tap < taps; ++tap)
        reach.add (d[tap], 0);
    if (! reach.behindChunk (frames, phraseMemory.getNumSamples(), heardDepth()))
        return false;

    auto& copies = scratch.ahead.tapRunCopies;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* a = memoryRunBehind (c, d[0], frames, copies[0]);
        const float* b = memoryRunBehind (c, d[1], frames, copies[1]);
        if (strategy == bloom)
        {
            for (int j = 0; j < frames; ++j)
                mixed[c][j] = bloomTapMix (a[j], b[j]);
            continue;
        }
        const float* e = memoryRunBehind (c, d[2], frames, copies[2]);
        for (int j = 0; j < frames; ++j)
            mixed[c][j] = spaceTapMix (a[j], b[j], e[j]);
    }
    return true;
}

const float* marovane::FastEngine::memoryRunBehind (int channel, int delay, int frames, float* copy) const noexcept
{
    // The memory `delay` behind each frame of the chunk: a stretch of the ring, or where it
    // wraps, the two pieces copied one after the other.
    const int length = phraseMemory.getNumSamples();
    jassert (marovane::readsLandBehindChunk (delay, delay, frames, length));
    const float* ring = phraseMemory.getReadPointer (channel);
    const int first = memoryWritePos - delay < 0 ? memoryWritePos - delay + length : memoryWritePos - delay;
    if (first + frames <= length)
        return ring + first;

    const int head = length - first;
    std::copy (ring + first, ring + length, copy);
    std::copy (ring, ring + (frames - head), copy + head);
    return copy;
}

void marovane::FastEngine::readAheadInRuns (int voice, const int* delays, int fadeSamples, int numChannels, int frames,
                                              ChunkChannels& reads, int firstChannel)
{
    // A delay for each frame, the same for many frames in a row: one run of reads for each.
    for (int first = 0, end = 0; first < frames; first = end)
    {
        const int delay = delays[first];
        for (end = first + 1; end < frames && delays[end] == delay;)
            ++end;
        readAhead (voice, { delay, delay }, fadeSamples, numChannels, first, end, reads, firstChannel);
    }
}

void marovane::FastEngine::forgetReadsAhead() noexcept
{
    // What was made ahead belongs to one chunk: the next chunk's chain must not take it.
    scratch.ahead.made = {};
}

bool marovane::FastEngine::stageReadsMadeAhead (int strategy) const noexcept
{
    const auto& made = scratch.ahead.made;
    switch (strategy)
    {
        case ghost:  return made.ghostReads;
        case bloom:  return made.bloomTaps;
        case space:  return made.spaceTaps;
        case memory: return made.memoryReads;
        default:     return false;
    }
}

void marovane::FastEngine::renderStagesAhead (float* const* samples, int numChannels, int start, int frames)
{
    forgetReadsAhead();

    const Recipe& recipe = inputs.recipe;
    auto& ahead = scratch.ahead;
    auto& made = ahead.made;
    made.memoryReads = readMemoryAhead (numChannels, frames);
    made.ghostReads = readGhostAhead (numChannels, frames);
    made.bloomTaps = mixTapsAhead (bloom, numChannels, frames, ahead.bloomTaps);
    made.spaceTaps = mixTapsAhead (space, numChannels, frames, ahead.spaceTaps);

    // AGE hearing the dry input has its whole chunk's curve known before the chain: its
    // tanh runs in lanes instead of once per sample in it.
    if (recipe.primary == age)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            for (int j = 0; j < frames; ++j)
                ahead.ageCurve[c][j] = block.ageDrive * marovane::sanitise (samples[c][start + j]);
            marovane::tanhInPlace (ahead.ageCurve[c], frames);
        }
        made.ageStage = 1;
    }
}

void marovane::FastEngine::renderFirstStageAhead (float* const* samples, int numChannels, int start, int frames)
{
    // For the chain frame by frame: MEMORY first hears the dry input, so with its reads made
    // the whole stage is made here, and AGE after it has its whole chunk's curve in lanes.
    // (Stage by stage, the first stage's pass steps MEMORY as it takes the input, and AGE's
    // pass makes its own curve.)
    const Recipe& recipe = inputs.recipe;
    auto& ahead = scratch.ahead;
    auto& made = ahead.made;
    if (! made.memoryReads || recipe.primary != memory)
        return;

    if (numChannels == 2)
        memoryFirstAhead<2> (samples, start, frames);
    else if (numChannels == 1)
        memoryFirstAhead<1> (samples, start, frames);
    made.primary = true;

    if (recipe.count >= 2 && recipe.secondary == age)
    {
        marovane::ageCurveOfChunk (ahead.primary, block.ageDrive, numChannels, frames, ahead.ageCurve);
        made.ageStage = 2;
    }
}

template <int numChannels>
void marovane::FastEngine::memoryFirstAhead (float* const* samples, int start, int frames) noexcept
{
    // MEMORY's tone waits on its own last value every frame: it is held in a local (as a
    // member it would be stored and loaded again around every store to the chunk) and both
    // channels step in the same frame, so their two waits overlap instead of following
    // each other.
    auto& ahead = scratch.ahead;
    const float k = block.memoryMix;
    float tone[2] = { memoryTone[0], memoryTone[1] };
    for (int j = 0; j < frames; ++j)
    {
        #pragma GCC unroll 2
        for (int c = 0; c < numChannels; ++c)
            ahead.primary[c][j] = marovane::limitedTo (-1.12f, 1.12f, marovane::nextMemoryTone (marovane::sanitise (samples[c][start + j]),
                                                                                               ahead.memoryReads[c][j], k, tone[c]));
    }
    for (int c = 0; c < numChannels; ++c)
        memoryTone[c] = tone[c];
}
