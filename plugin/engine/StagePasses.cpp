// The chain stage by stage: the first stage over the whole chunk (writing its input into
// the memory as it goes), then each later stage over the chunk, then the tail. It gives
// the very samples the frame-by-frame chain gives wherever no stage can tell the
// difference: each strategy keeps its own state, and no later stage reads the memory where
// the chunk's own frames could land. Each stage's loop is compiled for its strategy alone,
// so it carries no switch per sample, and the stages whose reads were made ahead run in
// vector lanes.
#include "ChainSteps.h"
#include "StrategyProperties.h"

#include <algorithm>

using marovane::nextRingPosition;

bool marovane::FastEngine::chainRunsInPasses (int numChannels, int frames, bool voicesAhead,
                                                const ChainSettings& settings) const noexcept
{
    // The stages never hear the feedback, only the input and the memory, and each strategy
    // keeps its own state; so the chain may run in passes unless a strategy plays in two
    // stages (their calls on its state would change order), or CLOUD or SHIMMER in the
    // tail, or a stage after the first, reads the memory where the chunk's own frames could
    // land. The first stage writes the chunk's input as it goes, so a later stage finds
    // all of it written: the same samples as frame by frame if its reads never wrap the
    // ring onto frames written after their own (readsNeverWrapOntoChunk). A reader not made
    // ahead has no bound for the block, so it cannot be sure of that.
    if (numChannels == 0)
        return false;
    if ((inputs.recipe.cloud || settings.shimmerOn) && ! voicesAhead)
        return false;

    const int memoryLength = phraseMemory.getNumSamples();
    const int stages = inputs.recipe.count >= 3 ? 3 : (inputs.recipe.count >= 2 ? 2 : 1);
    unsigned seen = 0;
    for (int stage = 1; stage <= stages; ++stage)
    {
        const int strategy = stageStrategy (stage);
        if (! marovane::isStrategy (strategy) || (seen & strategyBit (strategy)) != 0)
            return false;
        seen |= strategyBit (strategy);

        const auto reads = marovane::strategyProperties[(size_t) strategy].reads;
        const bool readsNothingInChunk = reads == marovane::MemoryReads::none
                                      || (marovane::readsCanGoAhead (strategy) && stageReadsMadeAhead (strategy));
        const bool readsWithinBound = reads == marovane::MemoryReads::boundedForBlock
                                   && marovane::readsNeverWrapOntoChunk (farthestDirectRead (strategy), frames, memoryLength);
        if (stage > 1 && ! readsNothingInChunk && ! readsWithinBound)
            return false;
    }
    return true;
}

long long marovane::FastEngine::farthestDirectRead (int strategy) const noexcept
{
    // FRACTURE reads 1 to 9 fragments back, a fragment further on every third: at most ten.
    // REARRANGE reads a slice's position within the bar, and its crossfade the slice before:
    // 1 to a bar back. DRIFT's sweep reaches twice its depth.
    jassert (marovane::strategyProperties[(size_t) strategy].reads == marovane::MemoryReads::boundedForBlock);
    if (strategy == fracture)
        return 10LL * block.fragment;
    if (strategy == rearrange)
        return block.barSamples;
    return (long long) (2.0f * block.driftDepth) + 1;
}

namespace
{
/** Calls pass (std::integral_constant<int, strategy>) for a strategy of the chain, so each
    strategy's pass is compiled with its own transform and no switch per sample. */
template <typename Pass>
void withStrategy (int strategy, Pass&& pass)
{
    using P = MarovaneAudioProcessor;
    switch (strategy)
    {
        case P::rearrange:     return pass (std::integral_constant<int, P::rearrange> {});
        case P::ghost:         return pass (std::integral_constant<int, P::ghost> {});
        case P::bloom:         return pass (std::integral_constant<int, P::bloom> {});
        case P::drift:         return pass (std::integral_constant<int, P::drift> {});
        case P::age:           return pass (std::integral_constant<int, P::age> {});
        case P::space:         return pass (std::integral_constant<int, P::space> {});
        case P::fracture:      return pass (std::integral_constant<int, P::fracture> {});
        case P::negativeSpace: return pass (std::integral_constant<int, P::negativeSpace> {});
        case P::memory:        return pass (std::integral_constant<int, P::memory> {});
        default:               jassertfalse; return;   // chainRunsInPasses lets only these through
    }
}
} // namespace

template <int numChannels>
double marovane::FastEngine::renderChainInPasses (float* const* samples, int start, int frames,
                                                    const ChainSettings& settings, unsigned positionsToFollow,
                                                    double inputEnergy)
{
    // Each stage over the whole chunk, in place in the chunk's wet buffer, then the tail.
    // Every stage starts from the chunk's first frame, at the position the chunk starts at.
    const ChainPosition chunkStart = chainPositionNow();
    ChainPosition chunkEnd;
    withStrategy (stageStrategy (1), [&] (auto chosen) {
        chunkEnd = firstStagePass<numChannels, decltype (chosen)::value> (samples, start, frames, positionsToFollow,
                                                                          chunkStart, inputEnergy);
    });

    const float weights[2] = { settings.k2, settings.k3 };
    for (int stage = 2; stage <= juce::jmin (3, inputs.recipe.count); ++stage)
        withStrategy (stageStrategy (stage), [&] (auto chosen) {
            if constexpr (decltype (chosen)::value == age)
                ageStagePass<numChannels> (stage, start, frames, positionsToFollow, chunkStart, weights[stage - 2]);
            else if constexpr (decltype (chosen)::value == rearrange)
                rearrangeStagePass<numChannels> (start, frames, positionsToFollow, chunkStart, weights[stage - 2]);
            else if constexpr (decltype (chosen)::value == fracture)
                fractureStagePass<numChannels> (start, frames, positionsToFollow, chunkStart, weights[stage - 2]);
            else
                laterStagePass<numChannels, decltype (chosen)::value> (start, frames, positionsToFollow, chunkStart,
                                                                       weights[stage - 2]);
        });

    chainTailPass<numChannels> (frames, settings);
    keepChainPosition (chunkEnd);
    return inputEnergy;
}

template double marovane::FastEngine::renderChainInPasses<1> (float* const*, int, int, const ChainSettings&, unsigned, double);
template double marovane::FastEngine::renderChainInPasses<2> (float* const*, int, int, const ChainSettings&, unsigned, double);

template <int numChannels, int strategy>
marovane::ChainPosition marovane::FastEngine::firstStagePass (float* const* samples, int start, int frames,
                                                                              unsigned positionsToFollow, ChainPosition at,
                                                                              double& inputEnergy)
{
    // The chunk's input into the memory, frame by frame, each frame before the stage reads;
    // from `at`, the chunk's start, to the position returned, its end.
    if constexpr (strategy == memory)
        if (scratch.ahead.made.memoryReads)
            return memoryFirstStagePass<numChannels> (samples, start, frames, at, inputEnergy);

    const int memoryLength = phraseMemory.getNumSamples();
    float* memoryChannels[2] = { phraseMemory.getWritePointer (0), phraseMemory.getWritePointer (1) };
    auto& wet = scratch.chunk.wet;
    const unsigned follow = positionsToFollow & strategyBit (strategy);

    for (int j = 0; j < frames; ++j)
    {
        const int i = start + j;
        followFramePositions (i, follow, at);

        #pragma GCC unroll 2
        for (int c = 0; c < numChannels; ++c)
            wet[c][j] = firstStageOf (strategy, takeInput (samples, memoryChannels, c, i, j, at.memory, inputEnergy), c, j,
                                      at.memory);

        if constexpr (strategy == rearrange)
        {
            // Where every channel holds the slice it plays, the rest of the slice only reads the
            // memory, at a delay one shorter each frame: no slice bookkeeping between those
            // frames. Each still takes its input before it reads, as the chain does.
            const int run = juce::jmin (frames - 1 - j, framesSliceHeld (at.bar, numChannels));
            const int firstDelay = frame.rearrangeDelay - 1;
            for (int frameInRun = 0; frameInRun < run; ++frameInRun)
            {
                at = marovane::nextChainPosition (at, memoryLength, block);
                ++j;
                #pragma GCC unroll 2
                for (int c = 0; c < numChannels; ++c)
                {
                    takeInput (samples, memoryChannels, c, start + j, j, at.memory, inputEnergy);
                    wet[c][j] = marovane::limitedTo (-1.12f, 1.12f, readMemoryAt (c, firstDelay - frameInRun, at.memory));
                }
            }
        }
        at = marovane::nextChainPosition (at, memoryLength, block);
    }
    return at;
}

template <int numChannels>
marovane::ChainPosition marovane::FastEngine::memoryFirstStagePass (float* const* samples, int start, int frames,
                                                                    ChainPosition at, double& inputEnergy)
{
    // MEMORY first with its reads made ahead: each frame's input goes into the memory and
    // through the stage in one loop. The tone, held in a local, waits on its last value
    // every frame, and so does the input's running energy; in one loop the two waits overlap.
    const int memoryLength = phraseMemory.getNumSamples();
    float* memoryChannels[2] = { phraseMemory.getWritePointer (0), phraseMemory.getWritePointer (1) };
    auto& wet = scratch.chunk.wet;
    const auto& reads = scratch.ahead.memoryReads;
    const float k = block.memoryMix;
    float tone[2] = { memoryTone[0], memoryTone[1] };
    for (int j = 0; j < frames; ++j)
    {
        #pragma GCC unroll 2
        for (int c = 0; c < numChannels; ++c)
        {
            const float x = takeInput (samples, memoryChannels, c, start + j, j, at.memory, inputEnergy);
            wet[c][j] = marovane::limitedTo (-1.12f, 1.12f, marovane::nextMemoryTone (x, reads[c][j], k, tone[c]));
        }
        at = marovane::nextChainPosition (at, memoryLength, block);
    }
    std::copy (tone, tone + numChannels, memoryTone);
    return at;
}

template <int numChannels, int strategy>
void marovane::FastEngine::laterStagePass (int start, int frames, unsigned positionsToFollow, ChainPosition at,
                                             float k)
{
    // Mixes the stage's result into what the stages before it made of each frame, from `at`,
    // the chunk's start. Two kinds of strategy walk the chunk's positions here, frame by
    // frame: one that reads the memory as the chain writes it (DRIFT) reads at the write
    // position the chain had at that frame, and one whose delay or gain follows the bar and
    // beat positions (DRIFT, NEGATIVE SPACE) follows them. Every other strategy a later stage
    // may play but AGE, REARRANGE and FRACTURE (passes of their own) reads what was made
    // ahead, so its loop has no branch and runs in vector lanes.
    constexpr bool readsMemory = marovane::readsAsTheChainWrites (strategy);
    constexpr bool followsPositions = marovane::followsPositions (strategy) && ! marovane::readsCanGoAhead (strategy);
    const int memoryLength = phraseMemory.getNumSamples();
    const unsigned follow = positionsToFollow & strategyBit (strategy);
    auto& wet = scratch.chunk.wet;
    for (int j = 0; j < frames; ++j)
    {
        if constexpr (followsPositions)
            followFramePositions (start + j, follow, at);

        if constexpr (readsMemory)
            jassert (marovane::readsNeverWrapOntoChunk (strategy == fracture ? frame.fragmentDelay : frame.driftDelay,
                                                        frames, memoryLength));

        #pragma GCC unroll 2
        for (int c = 0; c < numChannels; ++c)
        {
            const float y = wet[c][j];
            wet[c][j] = marovane::mixLaterStage (y, laterStageResult<strategy> (y, c, j, at.memory), k);
        }

        if constexpr (followsPositions)
        {
            at.beat = nextRingPosition (at.beat, block.beatSamples);
            at.bar = nextRingPosition (at.bar, block.barSamples);
        }
        if constexpr (readsMemory)
            at.memory = nextRingPosition (at.memory, memoryLength);
    }
}

template <int numChannels>
void marovane::FastEngine::ageStagePass (int stage, int start, int frames, unsigned positionsToFollow, ChainPosition at,
                                           float k)
{
    // AGE hears what the stages before it made of the whole chunk: its curve is made first,
    // for the chunk, instead of one tanh per sample in the loop. Its envelope and tone are
    // then held in locals of the loop: as members they would be reloaded after every store to
    // the chunk, a float array that might alias them.
    auto& wet = scratch.chunk.wet;
    if (scratch.ahead.made.ageStage != stage)
    {
        marovane::ageCurveOfChunk (wet, block.ageDrive, numChannels, frames, scratch.ahead.ageCurve);
        scratch.ahead.made.ageStage = stage;
    }
    const auto& curve = scratch.ahead.ageCurve;
    const unsigned follow = positionsToFollow & strategyBit (age);
    const double envelopeCoeff = rate.ageEnvelopeCoeff, toneCoeff = rate.ageToneCoeff;
    float envelope[2] = { ageEnvelope[0], ageEnvelope[1] }, tone[2] = { ageTone[0], ageTone[1] };
    // The envelope's target changes only with the half slice: it is followed once for each
    // run of frames in one half slice of one bar.
    for (int j = 0; j < frames;)
    {
        followFramePositions (start + j, follow, at);
        const float target = frame.ageTarget;
        const int end = j + juce::jmin (frames - j, framesInHalfSlice (at.bar));
        for (; j < end; ++j)
        {
            #pragma GCC unroll 2
            for (int c = 0; c < numChannels; ++c)
                wet[c][j] = marovane::mixLaterStage (wet[c][j], marovane::nextAgeTone (curve[c][j], target, envelope[c],
                                                                                       tone[c], envelopeCoeff, toneCoeff), k);
            at.bar = nextRingPosition (at.bar, block.barSamples);
        }
    }
    for (int c = 0; c < numChannels; ++c)
    {
        ageEnvelope[c] = envelope[c];
        ageTone[c] = tone[c];
    }
}

template <int numChannels>
void marovane::FastEngine::fractureStagePass (int start, int frames, unsigned positionsToFollow, ChainPosition at,
                                                float k)
{
    // FRACTURE after the first stage. Which fragment it plays changes only with the fragment
    // and the bar: it is followed once for each run of frames in one fragment, and each
    // frame of the run has its delay and edge gain from its place in the fragment.
    const int memoryLength = phraseMemory.getNumSamples();
    const unsigned follow = positionsToFollow & strategyBit (fracture);
    jassert (follow != 0);   // its reads are never made ahead
    const int G = block.fragment, E = block.fragmentEdge;
    auto& wet = scratch.chunk.wet;
    for (int j = 0; j < frames;)
    {
        followFramePositions (start + j, follow, at);
        const auto n = (uint32_t) frame.fragment.quotient + inputs.recipe.seed;
        const int end = j + juce::jmin (frames - j, framesInFragment (at.bar));
        for (int F = frame.fragment.remainder; j < end; ++j, ++F)
        {
            const int delay = marovane::fragmentDelayAt (n, F, G);
            const float O = marovane::fragmentGainAt (F, G, E);
            jassert (marovane::readsNeverWrapOntoChunk (delay, frames, memoryLength));
            #pragma GCC unroll 2
            for (int c = 0; c < numChannels; ++c)
            {
                const float y = wet[c][j];
                wet[c][j] = marovane::mixLaterStage (y, marovane::fractureBlend (y, readMemoryAt (c, delay, at.memory), O), k);
            }
            at.memory = nextRingPosition (at.memory, memoryLength);
            at.bar = nextRingPosition (at.bar, block.barSamples);
        }
    }
}

/** How many frames from bar position barPosition on, this one included, are in the fragment
    FRACTURE just followed there: to its end or to the bar's end, whichever comes first. */
int marovane::FastEngine::framesInFragment (int barPosition) const noexcept
{
    if (barPosition >= block.barSamples)   // the bar shrank under it: the next frame jumps
        return 1;
    return juce::jmin (block.fragment - frame.fragment.remainder, block.barSamples - barPosition);
}

/** How many frames from bar position barPosition on, this one included, are in the half
    slice AGE just followed there: to its end or to the bar's end, whichever comes first. */
int marovane::FastEngine::framesInHalfSlice (int barPosition) const noexcept
{
    if (barPosition >= block.barSamples)   // the bar shrank under it: the next frame jumps
        return 1;
    return juce::jmin (block.halfSlice - frame.ageHalfSlice.remainder, block.barSamples - barPosition);
}

template <int numChannels>
void marovane::FastEngine::rearrangeStagePass (int start, int frames, unsigned positionsToFollow, ChainPosition at,
                                                 float k)
{
    // REARRANGE after the first stage. Each frame as the strategy reads it; but where the
    // slice it plays is held on every channel (no crossfade runs, none can start), the rest of
    // the slice only reads the memory, at a delay one shorter each frame: those frames are
    // read as a run, with no slice bookkeeping between them.
    const int memoryLength = phraseMemory.getNumSamples();
    const unsigned follow = positionsToFollow & strategyBit (rearrange);
    auto& wet = scratch.chunk.wet;
    for (int j = 0; j < frames;)
    {
        followFramePositions (start + j, follow, at);
        jassert (marovane::readsNeverWrapOntoChunk (frame.rearrangeDelay, frames, memoryLength));

        #pragma GCC unroll 2
        for (int c = 0; c < numChannels; ++c)
            wet[c][j] = marovane::mixLaterStage (wet[c][j], rearrangeSlices (c, at.memory), k);

        const int run = juce::jmin (frames - 1 - j, framesSliceHeld (at.bar, numChannels));
        const int firstDelay = frame.rearrangeDelay - 1;
        at.memory = nextRingPosition (at.memory, memoryLength);
        at.bar = nextRingPosition (at.bar, block.barSamples);
        ++j;

        for (int frameInRun = 0; frameInRun < run; ++frameInRun, ++j)
        {
            #pragma GCC unroll 2
            for (int c = 0; c < numChannels; ++c)
                wet[c][j] = marovane::mixLaterStage (wet[c][j], readMemoryAt (c, firstDelay - frameInRun, at.memory), k);
            at.memory = nextRingPosition (at.memory, memoryLength);
        }
        at.bar += run;
    }
}

/** How many frames after the one REARRANGE just played, at bar position barPosition, it
    plays with nothing but a read of the memory, at its delay one shorter each frame: the rest
    of the slice and of the bar, while every channel holds the slice (no crossfade runs, none
    can start) and the delay stays inside the memory. */
int marovane::FastEngine::framesSliceHeld (int barPosition, int numChannels) const noexcept
{
    const int R = block.barSamples, S = block.sliceSamples;
    const int src = frame.rearrangeSource, rotation = inputs.recipe.rotation;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto& st = sliceState[c];
        if (st.fadeRemaining > 0 || st.currentSlice != src || st.seenRotation != rotation)
            return 0;
    }
    // The delay, R - (src S + pos), is at most a bar: inside the memory (a bar is at most 6 s,
    // the memory 64 s), so the strategy takes no remainder of it. It must stay at 1 or more
    // (or the strategy holds it at 1).
    const long long delay = (long long) R - ((long long) src * S + frame.rearrangeSlice.remainder);
    jassert (delay < phraseMemory.getNumSamples());
    if (barPosition >= R)
        return 0;
    const long long delayReach = delay - 1;
    const int restOfSlice = S - 1 - frame.rearrangeSlice.remainder, restOfBar = R - 1 - barPosition;
    return (int) juce::jmax (0LL, juce::jmin ((long long) juce::jmin (restOfSlice, restOfBar), delayReach));
}

template <int strategy>
float marovane::FastEngine::laterStageResult (float y, int c, int j, int writePos)
{
    // What transform gives in a stage after the first, where chainRunsInPasses has made sure
    // the strategy's reads (if it has any) were made ahead or never wrap onto the chunk.
    const auto& ahead = scratch.ahead;
    if constexpr (strategy == memory)
        return memoryLayer (y, ahead.memoryReads[c][j], c);
    else if constexpr (strategy == ghost)
        return ghostTaps (y, ahead.ghostReads[c][j]);
    else if constexpr (strategy == bloom)
        return bloomOf (y, ahead.bloomTaps[c][j]);
    else if constexpr (strategy == space)
        return spaceOf (y, ahead.spaceTaps[c][j]);
    else
        return transform (strategy, y, c, j, writePos);
}

template <int numChannels>
void marovane::FastEngine::chainTailPass (int frames, const ChainSettings& settings)
{
    // The tail over the chunk, from what the stages made; CLOUD's and SHIMMER's tones are
    // stepped from their reads made ahead, so their recurrences overlap the smoother's
    // instead of waiting alone.
    auto& chunk = scratch.chunk;
    ChainTail tail (*this, settings, frames);
    for (int j = 0; j < frames; ++j)
    {
        #pragma GCC unroll 2
        for (int c = 0; c < numChannels; ++c)
            chunk.wet[c][j] = tail.step (c, chunk.wet[c][j], chunk.dry[c][j], voiceReadsAhead (c, j));
        tail.nextFrame();
    }
    tail.keep();
}
