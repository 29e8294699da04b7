#pragma once

#include "RenderState.h"

namespace marovane
{
struct VoiceReads;

/**
    The render engine as it runs for a listener: the same algorithm as the literal engine
    (LiteralEngine.h), to the bit, made fast. The chain runs over chunks of frames; what
    the stages and voices read is made ahead of the chain where the reads cannot land on
    the chunk; whole stages run as passes over a chunk where the chain allows; zero-crossing
    scans remember their last result; libm calls that steady input repeats are remembered;
    the saturation and output curves run back to back after the chain.

    Where each step lives: the block and its chunks in FastEngine.cpp, the block's values in
    BlockValues.cpp; the chain frame by frame in RenderChain.cpp, stage by stage in
    StagePasses.cpp, the steps both share in ChainSteps.h; what is made ahead in
    ReadsAhead.cpp; the strategies in Strategies.h; the memory's readers in MemoryReaders.h
    and PhraseMemory.cpp; the output stage in OutputStage.cpp; the level matching in
    LevelMatching.cpp.

    The fast engine is the render state with the engine's steps: the processor holds its
    render state as a FastEngine, and the engine's loops reach every member at a fixed
    offset from `this`. A view holding a reference to the state, as the literal engine
    is, would reload that reference after every store to the shared memory ring and every
    call out of line: about 2 % more instructions on the slowest chains, for nothing heard.
    It adds no member of its own, so the literal engine renders over the very same state.
    [audio]
*/
class FastEngine : public MarovaneAudioProcessor::RenderState
{
public:
    using Processor = MarovaneAudioProcessor;
    using RenderState = Processor::RenderState;

    /** Every sample of the block through the chain, the voices, the feedback line, the
        saturator and the output stage, then the block's level measurement. */
    void renderBlock (juce::AudioBuffer<float>& buffer);

    // The phrase memory's readers, one call at a time, at the memory's write position as it
    // stands; they clamp the channel and voice [tests, with the audio thread stopped].
    float readMemory (int channel, int delay) const;
    int nearestMemoryZeroCrossing (int channel, int targetDelay, int radius) const;
    float readMemorySmooth (int channel, int delay, int voice, int fadeSamples);

    /** One strategy on one sample of one channel, from whatever block values are set;
        sampleIndex is the index in the block [tests]. */
    float applyStrategy (int strategy, float x, int channel, int sampleIndex);

    /** The make-up gain's target and the gain, from the two smoothed block levels. */
    void updateLevelTarget (float inLevel, float outLevel);

private:
    using Recipe = Processor::Recipe;
    using SmoothReader = Processor::SmoothReader;
    using SliceState = Processor::SliceState;
    // The strategies by name, as the processor declares them.
    using Strategy = Processor::Strategy;
    static constexpr Strategy rearrange = Processor::rearrange, ghost = Processor::ghost, bloom = Processor::bloom,
                              drift = Processor::drift, age = Processor::age, space = Processor::space,
                              fracture = Processor::fracture, negativeSpace = Processor::negativeSpace,
                              memory = Processor::memory;
    static constexpr int numStrategies = Processor::numStrategies;

    static constexpr int renderChunkFrames = RenderScratch::frames;
    using ChunkChannels = float[2][renderChunkFrames];

    /** What the chain and the output stage mix with this block: the recipe, wild and level. */
    struct ChainSettings
    {
        bool shimmerOn = false, fractureInChain = false;
        float fractureBlend = 0.0f, cloudMix = 0.0f, shimmerMix = 0.0f, outputK = 0.0f;
        float k2 = 0.0f, k3 = 0.0f, feedbackGain = 0.0f;
        float drive = 1.0f, driveNorm = 1.0f, wetGain = 1.0f;
    };
    class ChainTail;            // the chain's tail step: ChainSteps.h

    // Block values
    void computeBlockValues();
    void computeStrategyConstants();
    ChainSettings chainSettingsForBlock() const;

    // The chain, chunk by chunk
    double renderChain (float* const* samples, int numChannels, int start, int frames,
                        const ChainSettings& settings, bool voicesAhead, double inputEnergy);
    template <int numChannels>
    double renderChainFrameByFrame (float* const* samples, int start, int frames, const ChainSettings& settings,
                                    unsigned positionsToFollow, bool voicesAhead, double inputEnergy);
    /** Where the last chunk left the chain: where the next one starts. */
    ChainPosition chainPositionNow() const noexcept { return { memoryWritePos, beatPhase, barPhase }; }
    /** Keeps where a chunk left the chain, for the next chunk and the analysis. */
    void keepChainPosition (ChainPosition at) noexcept
    {
        memoryWritePos = at.memory;
        beatPhase = at.beat;
        barPhase = at.bar;
    }
    float takeInput (float* const* samples, float* const* memoryChannels, int c, int i, int j, int writePos,
                     double& inputEnergy) noexcept;
    float firstStageOf (int strategy, float x, int c, int j, int writePos);
    void followFramePositions (int sampleIndex, unsigned strategies, ChainPosition at);
    float transform (int strategy, float x, int c, int frameInChunk, int writePos);
    int stageStrategy (int stage) const noexcept;
    /** Silences the stretch of the feedback line that this chunk's reads, `half` behind its
        writer, find forgotten: at most one read per frame of the chunk. */
    void silenceForgottenFeedbackReads (int half, int frames) noexcept;

    // Stage by stage over a chunk
    bool chainRunsInPasses (int numChannels, int frames, bool voicesAhead, const ChainSettings& settings) const noexcept;
    long long farthestDirectRead (int strategy) const noexcept;
    template <int numChannels>
    double renderChainInPasses (float* const* samples, int start, int frames, const ChainSettings& settings,
                                unsigned positionsToFollow, double inputEnergy);
    template <int numChannels, int strategy>
    ChainPosition firstStagePass (float* const* samples, int start, int frames, unsigned positionsToFollow,
                                  ChainPosition at, double& inputEnergy);
    template <int numChannels>
    ChainPosition memoryFirstStagePass (float* const* samples, int start, int frames, ChainPosition at,
                                        double& inputEnergy);
    template <int numChannels, int strategy>
    void laterStagePass (int start, int frames, unsigned positionsToFollow, ChainPosition at, float k);
    template <int numChannels>
    void ageStagePass (int stage, int start, int frames, unsigned positionsToFollow, ChainPosition at, float k);
    template <int numChannels>
    void rearrangeStagePass (int start, int frames, unsigned positionsToFollow, ChainPosition at, float k);
    template <int numChannels>
    void fractureStagePass (int start, int frames, unsigned positionsToFollow, ChainPosition at, float k);
    template <int strategy>
    float laterStageResult (float y, int c, int j, int writePos);
    template <int numChannels>
    void chainTailPass (int frames, const ChainSettings& settings);

    // Made ahead of the chain, for one chunk
    bool readVoicesAhead (int numChannels, int frames, bool cloud, bool shimmer);
    bool voicesReadBeforeChunk (int frames, bool cloud, bool shimmer) const noexcept;
    void renderStagesAhead (float* const* samples, int numChannels, int start, int frames);
    void renderFirstStageAhead (float* const* samples, int numChannels, int start, int frames);
    template <int numChannels>
    void memoryFirstAhead (float* const* samples, int start, int frames) noexcept;
    void forgetReadsAhead() noexcept;
    bool stageReadsMadeAhead (int strategy) const noexcept;
    bool readMemoryAhead (int numChannels, int frames);
    bool readGhostAhead (int numChannels, int frames);
    bool mixTapsAhead (int strategy, int numChannels, int frames, ChunkChannels& mixed);
    const float* memoryRunBehind (int channel, int delay, int frames, float* copy) const noexcept;
    void readAheadInRuns (int voice, const int* delays, int fadeSamples, int numChannels, int frames,
                          ChunkChannels& reads, int firstChannel);
    void readAhead (int voice, const int (&delays)[2], int fadeSamples, int numChannels, int firstFrame,
                    int endFrame, ChunkChannels& reads, int firstChannel = 0);
    int framesHeldAhead (int voice, const int (&delays)[2], int numChannels, int j, int frames, int position,
                         ChunkChannels& reads, int firstChannel);
    int slideWhileHolding (int voice, int c, int requestedDelay, int position, int maxCalls, int held,
                           bool commit) noexcept;
    void fadeAhead (const SmoothReader& r, const EqualPowerFade& gains, int calls, int numChannels,
                    int j, int c, int position, ChunkChannels& reads, int firstChannel) const noexcept;

    // CLOUD and SHIMMER
    void cloudDelays (int c, int delays[3]) const noexcept;
    float shimmerFolded (int c, float m);
    [[gnu::noinline]] VoiceReads readVoices (int c, bool shimmer, int writePos);
    VoiceReads voiceReadsAhead (int c, int j) const noexcept;

    // Output stage and level matching
    void saturateChunk (int numChannels, int frames, const ChainSettings& settings);
    double shapeOutput (float* const* samples, int numChannels, int start, int frames,
                        const ChainSettings& settings, double outputEnergy);
    float blendSwitch (int c, float wet) const noexcept;
    void matchLevels (double inputEnergy, double outputEnergy, int numChannels, int numSamples);

    // The nine strategies
    int memoryDelayFor (long long delay) const noexcept;
    int driftDelayAt (int position) const noexcept;
    float rearrangeSlices (int c, int writePos);
    int framesSliceHeld (int barPosition, int numChannels) const noexcept;
    float ghostTaps (float x, float g);
    int ghostTapAt (SteppedDivision& quarter, int beatPosition) const noexcept;
    float driftSweep (float x, int channel, int writePos);
    float ageTapeAfterCurve (float curve, int c);
    float ageTape (float x, int c);
    int framesInHalfSlice (int barPosition) const noexcept;
    float spaceOf (float x, float taps) const noexcept;
    float spaceTaps (int channel, int writePos) const noexcept;
    static float spaceTapMix (float a, float b, float e) noexcept;
    float bloomOf (float x, float taps) const noexcept;
    float bloomTaps (int channel, int writePos) const noexcept;
    static float bloomTapMix (float a, float b) noexcept;
    int tapDelays (int strategy, int (&delays)[3]) const noexcept;
    float fractureFragments (float x, int channel, int writePos);
    int framesInFragment (int barPosition) const noexcept;
    float negativeSpaceGate (float x, int c);
    float memoryLayer (float x, float read, int c);
    int memoryDelayAt (SteppedDivision& slice, int barPosition) const noexcept;

    // Hot-path readers, defined inline in MemoryReaders.h. The channel must be 0 or 1 and the
    // voice 0..7: the public readers above clamp, these don't. They read as if the memory's
    // write position were writePos: the chain passes the position of the frame it is at, the
    // reads made ahead of it the position each frame of the chunk will have.
    float readMemoryAt (int channel, int delay, int writePos) const noexcept;
    float readMemoryWrapped (int channel, int delay, int writePos) const;
    float smoothReadAt (int channel, int delay, int voice, int fadeSamples, int writePos) noexcept;
    int settleReader (int channel, int delay, int voice, int fadeSamples, int writePos);
    bool slideZeroCrossing (int channel, int targetDelay, int voice, int writePos, int& best) noexcept;
    int holdOrStartFade (SmoothReader& reader, int target, int fadeSamples) noexcept;
    int scanForZeroCrossing (int channel, int targetDelay, int radius, int writePos, float& bestScore) const;
    int scanUnwrappedWindow (const float* samples, int writePos, int lo, int hi, int& best, float& bestScore) const noexcept;
    int cachedZeroCrossing (int channel, int targetDelay, int voice, int writePos);
};
} // namespace marovane
