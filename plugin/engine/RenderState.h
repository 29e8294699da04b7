#pragma once

// Everything the audio thread keeps from one block to the next, in one record that the two
// engines render over. It is grouped by when a group starts afresh: a clear, a recipe
// switch and a prepare each assign fresh groups whole, so a member added to a group is reset
// with it and no list of resets has to be kept by hand.

#include "PluginProcessor.h"
#include "BlockValues.h"
#include "RenderScratch.h"

#include <atomic>

namespace marovane
{
/** Where each ring's writer stands and how many frames it wrote since the ring last forgot
    what it held (RingFill.h), with the bar and beat positions that move on with the
    memory's writer. A fresh group forgets every ring. */
struct RingMarks
{
    int memoryWritePos = 0;     // with beatPhase and barPhase, the chain's ChainPosition between chunks
    int memoryWritten = 0;      // changes between chunks only
    int feedbackWritePos = 0;
    int feedbackWritten = 0;
    int beatPhase = 0;
    int barPhase = 0;

    /** Rings just filled with silence: every frame of them is heard. */
    static RingMarks overSilence (int memoryLength, int feedbackLength) noexcept
    {
        RingMarks marks;
        marks.memoryWritten = memoryLength;
        marks.feedbackWritten = feedbackLength;
        return marks;
    }
};

/** The level matching's followers and the make-up gain they move. */
struct LevelFollowers
{
    float inputLevel = 0.05f, outputLevel = 0.05f;
    float levelGain = 1.0f, levelTarget = 1.0f;
    float fastInputLevel = 0.05f, slowInputLevel = 0.05f, fastOutputLevel = 0.05f, slowOutputLevel = 0.05f;

    /** The fast and slow followers start again from the block levels, so a new recipe's
        make-up gain follows it rather than the recipe before. */
    void restartFromBlockLevels() noexcept
    {
        fastInputLevel = slowInputLevel = juce::jmax (0.01f, inputLevel);
        fastOutputLevel = slowOutputLevel = juce::jmax (0.01f, outputLevel);
    }
};

/** What the chain smooths per channel for the recipe that plays: it starts again at every
    recipe switch. */
struct ChainTones
{
    using SliceState = MarovaneAudioProcessor::SliceState;

    float wetSmooth[2] {}, ageTone[2] {}, memoryTone[2] {};
    float ageEnvelope[2] { 1.0f, 1.0f }, gapGain[2] { 1.0f, 1.0f };
    float cloudTone[2] {}, shimmerTone[2] {};
    SliceState sliceState[2];

    /** A switch's tones: the smoothers that carry the signal start from what was heard, so
        the new chain does not rise from silence. */
    static ChainTones startingFrom (const float (&heard)[2]) noexcept
    {
        ChainTones tones;
        for (int c = 0; c < 2; ++c)
            tones.wetSmooth[c] = tones.ageTone[c] = tones.memoryTone[c] = heard[c];
        return tones;
    }
};

/** What carries on across a recipe switch: the feedback line's slew, the output's smoother
    and the crossfade from what was heard. */
struct OutputTones
{
    float slewState[2] {};
    float outputSmooth[2] {};
    float switchFrom[2] {};
    int switchFadeRemaining = 0;
};

/** Coefficients that depend on the sample rate only, worked out at prepare. */
struct RateCoefficients
{
    double chainSmoothing = 0.0;     // 1 - exp(-1 / max(1, 0.0015 sr))
    double ageEnvelopeCoeff = 0.0;   // 1 - exp(-1 / max(1, 0.018 sr))
    double ageToneCoeff = 0.0;       // 1 - exp(-1 / max(1, 0.0025 sr))
    int cloudDelay1[2] { 1, 1 }, cloudDelay2[2] { 1, 1 };
    int cloudFade = 32;
    int shimmerDelay = 1, shimmerFade = 32;
    int ghostFade = 64, memoryFade = 96;
    int zeroCrossingRadius = 4;
    int switchFadeLength = 128;      // the recipe switch's crossfade, 120 ms

    static RateCoefficients at (double sampleRate) noexcept;
};

/** What an engine may read from the message side, copied once at block start: the recipe
    and the engaged flag from the hand-over group (kept from the last block when a writer
    holds the guard), the rest after the tempo update; the rate at prepare. No engine reads
    an atomic or the hand-over group itself, so one block never mixes two values of anything. */
struct BlockInputs
{
    MarovaneAudioProcessor::Recipe recipe;
    bool engaged = false;
    float wild = 0.0f;              // wildAmount, held to 0..1
    bool rhythmicSource = false;
    float keyConfidence = 0.0f;
    double tempoBpm = 120.0;
    double sampleRate = 44100.0;
};
} // namespace marovane

/**
    The processor's render state [audio]: the rings and where their writers stand, the level
    followers, the switch crossfade, the per-channel smoothers and slice states, the readers,
    the block's inputs and values, and the fast engine's scratch. The engines are views built
    over it for one block (engine/FastEngine.h, engine/LiteralEngine.h); everything here sits
    at a fixed offset from this one object.

    The groups are bases so the engines name their members directly; a reset assigns a
    fresh group. The few members other threads read are atomics and say how they are
    published.
*/
struct MarovaneAudioProcessor::RenderState : marovane::RingMarks,
                                             marovane::LevelFollowers,
                                             marovane::ChainTones,
                                             marovane::OutputTones
{
    // The rings, sized at prepare. The analysis and captures read them with relaxed loads.
    juce::AudioBuffer<float> phraseMemory;          // 64 s of input
    juce::AudioBuffer<float> feedbackBuffer;        // 8 s feedback line [audio only]
    juce::AudioBuffer<float> outputHistory;         // 8 s of processed output

    // The output history's writer and count, published per block for captures: the count
    // before the position, so a capture's count is never older than its position.
    std::atomic<int> outputHistoryWritePos { 0 };
    std::atomic<int> outputHistoryWritten { 0 };
    // memoryWritePos and memoryWritten as of the end of the last block, for the analysis:
    // the count first, and the analysis reads the position first.
    std::atomic<int> publishedMemoryWritePos { 0 };
    std::atomic<int> publishedMemoryWritten { 0 };
    std::atomic<double> tempoBpm { 120.0 };         // [audio writes, the analysis reads]

    SmoothReader readers[8];

    marovane::BlockInputs inputs;
    marovane::RateCoefficients rate;
    marovane::BlockValues block;
    marovane::FramePositions frame;
    /** Chunk buffers, what was made ahead, caches: the fast engine's alone. */
    marovane::RenderScratch scratch;

    RenderState() noexcept;

    /** Sizes and silences the rings for `sampleRate` and starts every group afresh
        [host, processing stopped]. */
    void prepare (double sampleRate, int samplesPerBlock);
    bool isPrepared() const noexcept { return phraseMemory.getNumSamples() > 0 && feedbackBuffer.getNumSamples() > 0; }

    /** CLEAR MEMORY: every ring forgets by its mark, every group starts afresh. */
    void forgetEverything() noexcept;
    /** A new recipe: the output crossfades from what it played, the chain's tones start
        again, the feedback line is clean. */
    void switchRecipe() noexcept;
    /** The output crossfades over 120 ms from what it played to what follows. */
    void startSwitchFade() noexcept;

    /** While a ring still holds forgotten frames, the frames this block will write in it that
        the block brings no channel for are silenced: at most one block's frames. */
    void silenceChannelsTheBlockLeaves (int numChannels, int numSamples) noexcept;
    /** The memory's writer and count as the block left them, for the analysis. */
    void publishMemoryPosition() noexcept;
    /** Appends the block's output to the output history and publishes its writer. */
    void keepOutputHistory (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Whether the memory still holds frames forgotten at a clear: until its writer has gone
        round once after it. Then, within a chunk, every index beyond a frame's write position
        reads as silence. Changes between chunks only. */
    bool memoryHoldsForgotten() const noexcept { return memoryWritten < phraseMemory.getNumSamples(); }
    /** How far behind the write position the memory holds only what was heard since the last
        clear: everything, or while it still holds forgotten frames, back to index 0. */
    long long heardDepth() const noexcept;

    /** Forgets what the fast readers remember of earlier scans; needed whenever the memory
        was changed by something other than the fast engine's own writes. */
    void invalidateZeroCrossingCaches() noexcept;

    marovane::RingMarks& marks() noexcept { return *this; }
    marovane::LevelFollowers& levels() noexcept { return *this; }
    marovane::ChainTones& tones() noexcept { return *this; }
    marovane::OutputTones& output() noexcept { return *this; }
};
