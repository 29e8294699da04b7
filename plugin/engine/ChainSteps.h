#pragma once

// The steps the chain takes for every frame, whether it runs frame by frame or stage by
// stage: the input made safe and written into the memory, the first stage, a later stage
// mixed in, and the tail (the stages' result smoothed, FRACTURE's dry blend, CLOUD and
// SHIMMER, the feedback line and its slew). Defined inline so both chain loops compile them
// into their own bodies.

#include "FastEngine.h"
#include "RunOfTanh.h"
#include "SharedSamples.h"
#include "Strategies.h"

#include <cmath>

namespace marovane
{
/** Hosts may hand over NaN or infinity; such a sample must never enter the memory or
    the feedback line, where it would poison the output until CLEAR MEMORY. Absurdly large
    finite samples (a broken plug-in upstream) are held at +-64, far above any real signal:
    beyond about 1e19 a sample's square overflows the block energy, and near the float
    limit the memory voices' sums overflow into infinity and then NaN, which would stick
    in their smoothers (and the level followers) for good. */
constexpr float maxInputMagnitude = 64.0f;
inline float sanitise (float x)
{
    return std::isfinite (x) ? juce::jlimit (-maxInputMagnitude, maxInputMagnitude, x) : 0.0f;
}

/** (position + 1) mod length, without a division in the usual case. A counter may start a
    block beyond a length that just shrank (the tempo rose): the remainder handles that. */
inline int nextRingPosition (int position, int length)
{
    const int next = position + 1;
    return next < length ? next : next % length;
}

/** (position + steps) mod length for a position inside the ring and steps within one lap. */
inline int advanceRingPosition (int position, int steps, int length)
{
    const int next = position + steps;
    return next < length ? next : next - length;
}

/** juce::jlimit (lo, hi, v) for lo < hi, to the bit (NaN and either zero come through as
    they are), written as two selects the compiler can turn into min and max in vector lanes
    instead of branches. */
inline float limitedTo (float lo, float hi, float v) noexcept
{
    const float raised = v < lo ? lo : v;
    return hi < raised ? hi : raised;
}

/** A stage after the first: its result, limited, mixed into what the stages before made. */
inline float mixLaterStage (float y, float result, float k) noexcept
{
    return y * (1.0f - k) + limitedTo (-1.12f, 1.12f, result) * k;
}

/** CLOUD's tone one sample on: its three taps, darkened. */
inline float nextCloudTone (float tone, float a1, float a2, float a3) noexcept
{
    return tone + (0.54f * a1 + 0.36f * a2 + 0.22f * a3 - tone) * 0.0022f;
}

/** SHIMMER's tone one sample on: its folded tap, darkened. */
inline float nextShimmerTone (float tone, float folded) noexcept
{
    return tone + (folded - tone) * 0.003f;
}

/** What CLOUD and SHIMMER read for one frame of one channel: CLOUD's three taps and
    SHIMMER's tap folded an octave up. */
struct VoiceReads
{
    float cloud[3] {};
    float shimmerFolded = 0.0f;
};

/**
    Where a read may land so that it finds the very sample the frame-by-frame chain would.
    Frame j of a chunk of `frames` frames is written at the chunk's start position plus j, and
    a read at delay d from frame j lands on start + j - d (around the ring of `length`).

    A read that never wraps the ring onto a frame of the chunk written after its own,
    d + frames < length, finds what the chain would once the whole chunk is written: this is
    what a later stage run over the chunk after the first one may read.
*/
constexpr bool readsNeverWrapOntoChunk (long long farthest, int frames, int length) noexcept
{
    return farthest + frames < length;
}

/** A read that also lands before the chunk, d > frames, finds the same before any of the
    chunk is written: this is what may be read ahead of the chain. */
constexpr bool readsLandBehindChunk (long long nearest, long long farthest, int frames, int length) noexcept
{
    return nearest > frames && readsNeverWrapOntoChunk (farthest, frames, length);
}

/** The chain's position one frame on, in a memory of memoryLength samples. */
inline ChainPosition nextChainPosition (ChainPosition at, int memoryLength, const BlockValues& block) noexcept
{
    return { nextRingPosition (at.memory, memoryLength), nextRingPosition (at.beat, block.beatSamples),
             nextRingPosition (at.bar, block.barSamples) };
}

/** AGE's saturation curve, tanh (drive y), for every frame y of the chunk the stages before
    it made: in vector lanes, bit for bit what AGE's own tanh gives one sample at a time. */
inline void ageCurveOfChunk (const RenderScratch::ChunkChannels& stagesBefore, float drive, int numChannels, int frames,
                             RenderScratch::ChunkChannels& curve) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        for (int j = 0; j < frames; ++j)
            curve[c][j] = drive * stagesBefore[c][j];
        tanhInPlace (curve[c], frames);
    }
}
} // namespace marovane

/** Frame i's input on channel c, made safe: written into the memory at writePos, the
    frame's write position, kept as the chunk's dry sample j and summed into the input
    energy (in frame order). */
forcedinline float marovane::FastEngine::takeInput (float* const* samples, float* const* memoryChannels, int c, int i, int j,
                                                     int writePos, double& inputEnergy) noexcept
{
    const float x = marovane::sanitise (samples[c][i]);
    marovane::storeShared (memoryChannels[c] + writePos, x);
    scratch.chunk.dry[c][j] = x;
    inputEnergy += x * x;
    return x;
}

/** The chain's first stage of frame j's input x on channel c: made ahead, or from AGE's
    curve made ahead, or the strategy's transform; limited. */
forcedinline float marovane::FastEngine::firstStageOf (int strategy, float x, int c, int j, int writePos)
{
    const auto& ahead = scratch.ahead;
    if (ahead.made.primary)
        return ahead.primary[c][j];
    return marovane::limitedTo (-1.12f, 1.12f, ahead.made.ageStage == 1 ? ageTapeAfterCurve (ahead.ageCurve[c][j], c)
                                                                        : transform (strategy, x, c, j, writePos));
}

inline int marovane::FastEngine::stageStrategy (int stage) const noexcept
{
    const Recipe& recipe = inputs.recipe;
    return stage == 1 ? recipe.primary : (stage == 2 ? recipe.secondary : recipe.tertiary);
}

// CLOUD: three smoothed taps from 0.17 s back, darkened.
inline void marovane::FastEngine::cloudDelays (int c, int delays[3]) const noexcept
{
    delays[0] = rate.cloudDelay1[c];
    delays[1] = rate.cloudDelay2[c];
    delays[2] = rate.cloudDelay1[c] + block.beatSamples / 3;
}

// SHIMMER: a smoothed tap folded an octave up, darkened.
inline float marovane::FastEngine::shimmerFolded (int c, float m)
{
    return scratch.remembered.shimmerFold[c].of (juce::jlimit (-0.98f, 0.98f, m),
                       [] (float v) { return std::sin (2.0f * std::asin (v)); });
}

/** What CLOUD and SHIMMER read for channel c at frame j of the chunk, from what
    readVoicesAhead made. */
forcedinline marovane::VoiceReads marovane::FastEngine::voiceReadsAhead (int c, int j) const noexcept
{
    const auto& reads = scratch.voices.reads;
    return { { reads[0][c][j], reads[1][c][j], reads[2][c][j] }, reads[3][c][j] };
}

/**
    The chain's tail, one chunk at a time: for each frame and channel, the stages' result
    smoothed, FRACTURE's dry blend, CLOUD's and SHIMMER's tones stepped and mixed in, then the
    feedback line (read half a beat behind its write position) and the slew. The block's
    weights and the recurrences are held here, in locals of the loop that owns the tail: as
    members they would be reloaded after every store to a float array that might alias them.
    Made at the chunk's start for its `frames`, `keep` hands the state back at its end.
*/
class marovane::FastEngine::ChainTail
{
public:
    ChainTail (FastEngine& engine, const ChainSettings& settings, int frames) noexcept
        : state (engine),
          feedbackLength (state.feedbackBuffer.getNumSamples()),
          half (juce::jmax (1, state.block.beatSamples / 2)),
          smoothing (state.rate.chainSmoothing),
          fractureInChain (settings.fractureInChain), cloud (engine.inputs.recipe.cloud), shimmer (settings.shimmerOn),
          fractureBlend (settings.fractureBlend), cloudMix (settings.cloudMix), shimmerMix (settings.shimmerMix),
          feedbackGain (settings.feedbackGain),
          writePos (state.feedbackWritePos)
    {
        for (int c = 0; c < 2; ++c)
        {
            feedback[c] = state.feedbackBuffer.getWritePointer (c);
            wet[c] = state.wetSmooth[c];
            slew[c] = state.slewState[c];
            cloudTones[c] = state.cloudTone[c];
            shimmerTones[c] = state.shimmerTone[c];
        }
        readPos = feedbackReadPosition();
        engine.silenceForgottenFeedbackReads (half, frames);
    }

    bool hearsVoices() const noexcept { return cloud || shimmer; }

    /** Channel c of the current frame: y from the stages, x the dry input, `voices` what CLOUD
        and SHIMMER read (unused when neither plays). The sample that goes on to the output stage. */
    forcedinline float step (int c, float y, float x, const marovane::VoiceReads& voices) noexcept
    {
        wet[c] += (y - wet[c]) * smoothing;
        float s = wet[c];
        if (fractureInChain)
            s = s * fractureBlend + x * (1.0f - fractureBlend);
        if (cloud)
        {
            cloudTones[c] = marovane::nextCloudTone (cloudTones[c], voices.cloud[0], voices.cloud[1], voices.cloud[2]);
            s = s * (1.0f - cloudMix) + cloudTones[c] * cloudMix;
        }
        if (shimmer)
        {
            shimmerTones[c] = marovane::nextShimmerTone (shimmerTones[c], voices.shimmerFolded);
            s = s * (1.0f - shimmerMix) + shimmerTones[c] * shimmerMix;
        }

        const float r = feedback[c][readPos];
        float v = s * (1.0f - feedbackGain) + r * feedbackGain;
        v = slew[c] + juce::jlimit (-0.12f, 0.12f, v - slew[c]);
        slew[c] = v;
        feedback[c][writePos] = juce::jlimit (-1.2f, 1.2f, v);
        return v;
    }

    /** The feedback line one frame on. */
    forcedinline void nextFrame() noexcept
    {
        writePos = marovane::nextRingPosition (writePos, feedbackLength);
        readPos = feedbackReadPosition();
    }

    void keep() noexcept
    {
        state.feedbackWritePos = writePos;
        for (int c = 0; c < 2; ++c)
        {
            state.wetSmooth[c] = wet[c];
            state.slewState[c] = slew[c];
            state.cloudTone[c] = cloudTones[c];
            state.shimmerTone[c] = shimmerTones[c];
        }
    }

private:
    int feedbackReadPosition() const noexcept
    {
        const int position = writePos - half;
        return position < 0 ? marovane::ringIndex (position, feedbackLength) : position;
    }

    RenderState& state;
    const int feedbackLength, half;
    const double smoothing;
    const bool fractureInChain, cloud, shimmer;
    const float fractureBlend, cloudMix, shimmerMix, feedbackGain;
    float* feedback[2] {};
    float wet[2] {}, slew[2] {}, cloudTones[2] {}, shimmerTones[2] {};
    int writePos = 0, readPos = 0;
};
