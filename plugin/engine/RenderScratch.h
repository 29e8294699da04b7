#pragma once

// What the render engine keeps only to be fast: the chunk it works on, what it made ahead of
// the chain for that chunk, results it remembers because steady input asks for them again,
// and tables of fade gains. None of it is heard: without it the engine would compute the
// very same samples, more slowly. The processor holds it privately, by value, so the
// engine's loops address it at fixed offsets (no store to it can alias the block's values).

#include "CpuFeatures.h"
#include "EqualPowerFade.h"
#include "IncrementalEvaluation.h"

namespace marovane
{
struct RenderScratch
{
    /** The render loop's chunk: the chain runs over this many frames, then the output stage. */
    static constexpr int frames = 256;
    using ChunkChannels = float[2][frames];

    /** The chunk the chain works on: its dry input and, per frame, the wet result, which the
        stages, the tail and the output stage then rewrite in place. */
    struct Chunk
    {
        ChunkChannels dry {}, wet {};
    } chunk;

    /** CLOUD's three taps and SHIMMER's folded tap per frame of the chunk, when read before
        the chain; their tones are stepped in the chain's tail. */
    struct VoicesAhead
    {
        float reads[4][2][frames] {};   // the three CLOUD taps, then SHIMMER's
    } voices;

    /** What the chunk's stages hear, made before the chain. Each flag says its buffer holds
        this chunk's values; all are forgotten at the start and the end of each chunk's chain. */
    struct StagesAhead
    {
        struct Made
        {
            bool memoryReads = false;   // memoryReads, at memoryDelays
            bool ghostReads = false;    // ghostReads, at ghostDelays
            bool bloomTaps = false;
            bool spaceTaps = false;
            bool primary = false;       // MEMORY first in the chain, whole, in primary
            int ageStage = 0;           // 1 or 2: that stage's AGE curve is in ageCurve
        } made;

        ChunkChannels memoryReads {}, ghostReads {}, bloomTaps {}, spaceTaps {};
        ChunkChannels primary {}, ageCurve {};
        int memoryDelays[frames] {}, ghostDelays[frames] {};
        float tapRunCopies[3][frames] {};   // runs of taps that wrap the ring, laid out straight
    } ahead;

    /** The last result of each per-sample libm call, per channel: steady input repeats them.
        REARRANGE's slice fades are shared: both channels usually fade at the same point.
        DRIFT's delay per bar position plus index in the block, for the bar length and depth
        in use. */
    struct Remembered
    {
        LastResult ageCurve[2], shimmerFold[2];
        LastResult sliceFadeIn, sliceFadeOut;
        ResultsByIndex driftDelays;
    } remembered;

    /** The last zero-crossing search of one reader on one channel. From one sample to the
        next the searched delays all move one step back in time, so the best candidate
        stays the best unless it left the window or the one new candidate beats it:
        the search costs one candidate per sample instead of the whole window, with the
        very same result (same scores, same tie rule). */
    struct ZeroCrossingCache
    {
        static constexpr float noCandidateScore = 1000000000.0f;

        bool valid = false;
        int requestedDelay = 0;
        int lo = 0, hi = 0;         // the window of candidate delays
        int writePos = 0;           // the memory's write position at the last search
        int nextWritePos = 0;       // ... one sample later
        int best = 0;
        float bestScore = 0.0f;
    };
    ZeroCrossingCache zeroCrossings[8][2];

    /** Fade gains of each reader's usual fade length, and of the recipe switch. */
    struct FadeTables
    {
        EqualPowerFade readers[8];
        EqualPowerFade recipeSwitch;
    } fades;

    /** The zero-crossing scan's vector width: eight lanes where the CPU has AVX2, else four
        (the tests try both through the engine's probe). */
    bool scanInEightLanes = marovane::cpuHasAvx2;
};
} // namespace marovane
