#pragma once

// The values the fast render engine works out for a block and for each frame, and where its
// chain stands between frames: the engine's own records, held by the processor by value so
// its loops address them at fixed offsets.

#include "IncrementalEvaluation.h"

namespace marovane
{
/** Values the render engine computes once per block and the strategies read. */
struct BlockValues
{
    int beatSamples = 64;
    int barSamples = 256;
    int sliceSamples = 32;
    float wild = 0.0f;        // w: the mixing weights use it
    float voiceWild = 0.0f;   // W: the strategies use it

    // What the strategies derive from the values above, the recipe and the rate alone.
    unsigned strategiesInChain = 0;   // bit s: strategy s plays this block
    int memoryStages = 0;             // how many stages of the chain play MEMORY
    int ghostStages = 0;              // ... and GHOST
    int rearrangeFade = 96;
    int quarterBeat = 1;
    int ghostTaps[4] {};
    float ghostMix = 0.0f;
    int bloomDelay = 1;
    float bloomMix = 0.0f;
    float driftDepth = 0.0f, driftMix = 0.0f;
    float ageDrive = 0.0f, ageDip = 0.0f;
    int halfSlice = 1;
    float spaceMix = 0.0f;
    int fragment = 96, fragmentEdge = 24;
    int gapThreshold = 0;
    int memoryBars = 0, memoryLimit = 1;
    float memoryMix = 0.0f;
};

/** Where the bar and beat positions put each strategy at the current frame: the same for
    both channels, so worked out once per frame, and step by step rather than by division. */
struct FramePositions
{
    SteppedDivision rearrangeSlice, ghostQuarter, ageHalfSlice, fragment, gapQuarter, memorySlice;
    int rearrangeSource = 0;          // the slice REARRANGE plays
    int rearrangeSourceKey[3] { -1, 0, 0 };   // slice, rotation, division it was found for
    int rearrangeDelay = 1;
    int ghostTap = 0;
    int driftDelay = 1;
    float ageTarget = 1.0f;
    int fragmentDelay = 1;
    float fragmentGain = 0.0f;
    bool inGap = false;
    int memoryDelay = 1;
};

/** Where the chain is, for the frame it renders: the memory's write position and the bar
    and beat positions. The render loops carry it as a value, frame by frame; the members
    memoryWritePos, beatPhase and barPhase hold it between chunks. */
struct ChainPosition
{
    int memory = 0;
    int beat = 0;
    int bar = 0;
};
} // namespace marovane
