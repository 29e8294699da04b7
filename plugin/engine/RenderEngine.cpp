// processBlock: take over what the message side handed over, follow the host tempo,
// render every sample through the chain, match levels, keep the output history.
#include "PluginProcessor.h"
#include "Strategies.h"
#include "RunOfTanh.h"
#include "LiteralEngine.h"

#include <cmath>
#include <limits>

using marovane::ringIndex;

namespace
{


/** (position + 1) mod length, without a division in the usual case. A counter may start a
    block beyond a length that just shrank (the tempo rose): the remainder handles that. */
inline int nextRingPosition (int position, int length)
{
    const int next = position + 1;
    return next < length ? next : next % length;
}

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

/** juce::jlimit (lo, hi, v) for lo < hi, to the bit (NaN and either zero come through as
    they are), written as two selects the compiler can turn into min and max in vector lanes
    instead of branches. */
inline float limitedTo (float lo, float hi, float v) noexcept
{
    const float raised = v < lo ? lo : v;
    return hi < raised ? hi : raised;
}

/** (position + steps) mod length for a position inside the ring and steps within one lap. */
inline int advanceRingPosition (int position, int steps, int length)
{
    const int next = position + steps;
    return next < length ? next : next - length;
}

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
} // namespace

void MarovaneAudioProcessor::computeRateCoefficients()
{
    const double sr = sampleRate;
    rate.chainSmoothing = 1.0 - std::exp (-1.0 / juce::jmax (1.0, 0.0015 * sr));
    rate.ageEnvelopeCoeff = 1.0 - std::exp (-1.0 / juce::jmax (1.0, 0.018 * sr));
    rate.ageToneCoeff = 1.0 - std::exp (-1.0 / juce::jmax (1.0, 0.0025 * sr));
    for (int ch = 0; ch < 2; ++ch)
    {
        rate.cloudDelay1[ch] = juce::jmax (1, (int) ((0.173 + 0.041 * ch) * sr));
        rate.cloudDelay2[ch] = juce::jmax (1, (int) ((0.311 + 0.037 * ch) * sr));
    }
    rate.cloudFade = juce::jmax (32, (int) (0.025 * sr));
    rate.shimmerDelay = juce::jmax (1, (int) (0.071 * sr));
    rate.shimmerFade = juce::jmax (32, (int) (0.018 * sr));
    rate.ghostFade = juce::jmax (64, (int) (0.012 * sr));
    rate.memoryFade = juce::jmax (96, (int) (0.018 * sr));
    rate.zeroCrossingRadius = juce::jmax (4, (int) (sr * 0.004));
}

void MarovaneAudioProcessor::prepareFadeTables()
{
    const int readerFadeLengths[8] = { 16, rate.cloudFade, rate.cloudFade, rate.cloudFade,
                                       rate.shimmerFade, rate.ghostFade, rate.ghostFade, rate.memoryFade };
    for (int voice = 0; voice < 8; ++voice)
        readerFades[voice].prepare (juce::jmax (16, readerFadeLengths[voice]));
    switchFade.prepare (switchFadeLength);
}

//==============================================================================
void MarovaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    takeOverFromMessageThread();
    followHostTempo();

    if (phraseMemory.getNumSamples() <= 0 || feedbackBuffer.getNumSamples() <= 0)
        return;   // not prepared yet: the host's buffer passes untouched

    if (renderLiterally)
    {
        marovane::LiteralEngine (*this).renderBlock (buffer);
        invalidateZeroCrossingCaches();   // the fast readers' scans know nothing of this block
    }
    else
    {
        computeBlockValues();
        renderSamples (buffer);
    }
    snapshotOutput (buffer);
}

void MarovaneAudioProcessor::takeOverFromMessageThread()
{
    if (! handOver.tryLock())
        return;   // a writer is mid-change: play this block as before, take it over next block

    const auto requests = std::exchange (pendingRequests, EngineRequests {});
    if (requests.clearAll)
        applyClearOnAudioThread();
    if (requests.resetLevelGain)
        levelGain = levelTarget = 1.0f;
    if (requests.resetLevelTarget)
        levelTarget = 1.0f;
    if (requests.startSwitchFade)
        startSwitchFade();

    if (recipePending.exchange (false))
    {
        currentRecipe = pendingRecipe;
        applyRecipeSwitch();
    }

    blockRecipe = currentRecipe;
    blockEngaged = engaged.load();
    handOver.unlock();
}

/** The output crossfades over 120 ms from what it played to what follows. */
void MarovaneAudioProcessor::startSwitchFade()
{
    switchFadeRemaining = switchFadeLength;
    for (int c = 0; c < 2; ++c)
        switchFrom[c] = outputSmooth[c];
}

void MarovaneAudioProcessor::applyRecipeSwitch()
{
    startSwitchFade();
    for (int c = 0; c < 2; ++c)
    {
        sliceState[c] = SliceState {};
        wetSmooth[c] = ageTone[c] = outputSmooth[c];
        ageEnvelope[c] = gapGain[c] = 1.0f;
        cloudTone[c] = shimmerTone[c] = 0.0f;
        memoryTone[c] = outputSmooth[c];
    }

    for (int ch = 0; ch < feedbackBuffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear (feedbackBuffer.getWritePointer (ch), feedbackBuffer.getNumSamples());
    feedbackWritePos = 0;

    fastInputLevel = slowInputLevel = juce::jmax (0.01f, inputLevel);
    fastOutputLevel = slowOutputLevel = juce::jmax (0.01f, outputLevel);
}

void MarovaneAudioProcessor::applyClearOnAudioThread()
{
    // A one-off on the user's CLEAR MEMORY: the rings are already allocated, so this is
    // plain stores, no allocation and no system call.
    for (auto* ring : { &phraseMemory, &outputHistory })
        for (int ch = 0; ch < ring->getNumChannels(); ++ch)
            marovane::clearShared (ring->getWritePointer (ch), ring->getNumSamples());
    for (int ch = 0; ch < feedbackBuffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear (feedbackBuffer.getWritePointer (ch), feedbackBuffer.getNumSamples());

    memoryWritePos = feedbackWritePos = beatPhase = barPhase = 0;
    publishedMemoryWritePos = 0;
    outputHistoryWritePos = 0;
    invalidateZeroCrossingCaches();
    resetRenderStateToDefaults();
}

void MarovaneAudioProcessor::resetRenderStateToDefaults()
{
    inputLevel = outputLevel = 0.05f;
    fastInputLevel = slowInputLevel = fastOutputLevel = slowOutputLevel = 0.05f;
    levelGain = levelTarget = 1.0f;
    for (int c = 0; c < 2; ++c)
    {
        gapGain[c] = ageEnvelope[c] = 1.0f;
        cloudTone[c] = shimmerTone[c] = outputSmooth[c] = switchFrom[c] = 0.0f;
        slewState[c] = memoryTone[c] = wetSmooth[c] = ageTone[c] = 0.0f;
        sliceState[c] = SliceState {};
    }
    switchFadeRemaining = 0;
}

void MarovaneAudioProcessor::followHostTempo()
{
    auto* host = getPlayHead();
    if (host == nullptr)
        return;

    const auto position = host->getPosition();
    if (! position.hasValue())
        return;

    const auto bpm = position->getBpm();
    if (! bpm.hasValue() || ! std::isfinite (*bpm))   // a host's NaN tempo keeps the last one
        return;

    const double clamped = juce::jlimit (40.0, 240.0, *bpm);
    tempoBpm.store (clamped, std::memory_order_relaxed);
    displayBpm.store (clamped, std::memory_order_relaxed);
}

void MarovaneAudioProcessor::computeBlockValues()
{
    block.beatSamples = juce::jmax (64, (int) (sampleRate * 60.0 / tempoBpm.load (std::memory_order_relaxed)));
    block.barSamples = 4 * block.beatSamples;
    block.sliceSamples = juce::jmax (32, block.barSamples / juce::jmax (1, blockRecipe.sliceDiv));

    const float w = juce::jlimit (0.0f, 1.0f, wildAmount.load (std::memory_order_relaxed));
    block.wild = w;
    block.voiceWild = (rhythmicSource.load (std::memory_order_relaxed) && w > 0.78f)
                          ? 0.78f + (w - 0.78f) * 0.18f
                          : w;
    computeStrategyConstants();
}

/** The wet sample, or during the 120 ms after a recipe switch an equal-power blend from
    the output the old recipe left behind. */
inline float MarovaneAudioProcessor::blendSwitch (int c, float wet) const noexcept
{
    if (switchFadeRemaining <= 0)
        return wet;
    if (switchFade.length() == switchFadeLength && switchFadeRemaining <= switchFadeLength && ! referenceRendering)
        return wet * switchFade.inGain (switchFadeRemaining) + switchFrom[c] * switchFade.outGain (switchFadeRemaining);

    const float t = 1.0f - (float) switchFadeRemaining / (float) juce::jmax (1, switchFadeLength);
    return equalPowerBlend (switchFrom[c], wet, t);
}

//==============================================================================
MarovaneAudioProcessor::ChainSettings MarovaneAudioProcessor::chainSettingsForBlock() const
{
    const Recipe& recipe = blockRecipe;
    const float w = block.wild;
    const bool rhythmic = rhythmicSource.load (std::memory_order_relaxed);

    ChainSettings settings;
    settings.shimmerOn = recipe.shimmer && keyConfidence.load (std::memory_order_relaxed) > 0.25f;
    settings.fractureInChain = (block.strategiesInChain & strategyBit (fracture)) != 0;
    settings.fractureBlend = 0.22f * w + 0.3f;
    settings.cloudMix = 0.18f * w + 0.12f;
    settings.shimmerMix = 0.12f * w + 0.06f;
    settings.outputK = w <= 0.85f ? 0.60f : 0.35f;
    settings.k2 = rhythmic ? 0.28f : 0.40f;
    settings.k3 = rhythmic ? 0.14f : 0.24f;
    const float feedbackLimit = recipe.count <= 1 ? 0.24f : (recipe.count == 2 ? 0.19f : 0.13f);
    settings.feedbackGain = juce::jlimit (0.0f, feedbackLimit, 0.18f * recipe.feedback);
    settings.drive = 1.0f + 0.35f * juce::jlimit (0.0f, 1.0f, recipe.mix);
    settings.driveNorm = std::tanh (settings.drive);
    settings.wetGain = juce::jlimit (0.82f, 1.36f, levelGain);
    return settings;
}

void MarovaneAudioProcessor::renderSamples (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    // The memory and all per-channel state are stereo; the accepted layouts are too.
    // Any further channel a host might pass is silenced rather than left as it came.
    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    for (int ch = numChannels; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    float* samples[2] = { numChannels > 0 ? buffer.getWritePointer (0) : nullptr,
                          numChannels > 1 ? buffer.getWritePointer (1) : nullptr };
    const auto settings = chainSettingsForBlock();
    double inputEnergy = 0.0, outputEnergy = 0.0;

    // In chunks: first the chain for every frame of the chunk, then the saturation and output
    // curves. Those curves never feed back into the chain, so their libm calls run back to
    // back, independent of each other, instead of waiting on the chain sample by sample.
    // The energies are summed in one running total each, in frame order, as one by one.
    for (int start = 0; start < numSamples; start += renderChunkFrames)
    {
        const int frames = juce::jmin (renderChunkFrames, numSamples - start);
        const bool voicesAhead = renderVoicesAhead (numChannels, frames, blockRecipe.cloud, settings.shimmerOn);
        inputEnergy = renderChain (samples, numChannels, start, frames, settings, voicesAhead, inputEnergy);
        if (blockEngaged)   // the saturated wet signal is heard only when engaged
            saturateChunk (numChannels, frames, settings);
        outputEnergy = shapeOutput (samples, numChannels, start, frames, settings, outputEnergy);
    }

    publishedMemoryWritePos.store (memoryWritePos, std::memory_order_release);
    matchLevels (inputEnergy, outputEnergy, buffer.getNumChannels(), numSamples);
}

namespace
{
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
} // namespace

// CLOUD: three smoothed taps from 0.17 s back, darkened.
inline float MarovaneAudioProcessor::cloudVoice (int c, float a1, float a2, float a3)
{
    cloudTone[c] = nextCloudTone (cloudTone[c], a1, a2, a3);
    return cloudTone[c];
}

inline void MarovaneAudioProcessor::cloudDelays (int c, int delays[3]) const noexcept
{
    delays[0] = rate.cloudDelay1[c];
    delays[1] = rate.cloudDelay2[c];
    delays[2] = rate.cloudDelay1[c] + block.beatSamples / 3;
}

inline float MarovaneAudioProcessor::cloudVoice (int c)
{
    int d[3];
    cloudDelays (c, d);
    const float a1 = smoothRead (c, d[0], 1, rate.cloudFade);
    const float a2 = smoothRead (c, d[1], 2, rate.cloudFade);
    const float a3 = smoothRead (c, d[2], 3, rate.cloudFade);
    return cloudVoice (c, a1, a2, a3);
}

// SHIMMER: a smoothed tap folded an octave up, darkened.
inline float MarovaneAudioProcessor::shimmerVoice (int c, float m)
{
    shimmerTone[c] = nextShimmerTone (shimmerTone[c], shimmerFolded (c, m));
    return shimmerTone[c];
}

inline float MarovaneAudioProcessor::shimmerFolded (int c, float m)
{
    return remembered (shimmerFold[c], juce::jlimit (-0.98f, 0.98f, m),
                       [] (float v) { return std::sin (2.0f * std::asin (v)); });
}

namespace
{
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

    /** Behind the frames the chain writes, and not so far back that the ring wraps onto them. */
    bool behindChunk (int frames, int memoryLength) const noexcept
    {
        return nearest > frames && farthest + frames < memoryLength;
    }
};
} // namespace

bool MarovaneAudioProcessor::voicesReadBeforeChunk (int frames, bool cloud, bool shimmer) const noexcept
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
    return reach.behindChunk (frames, phraseMemory.getNumSamples());
}

void MarovaneAudioProcessor::readAhead (int voice, const int (&delays)[2], int fadeSamples, int numChannels,
                                        int firstFrame, int endFrame, float (&reads)[2][renderChunkFrames],
                                        int firstChannel)
{
    // Every call the chain would make, in its order: frame by frame, channel by channel
    // (numChannels of them from firstChannel on: a reader of one channel serves one).
    // A running fade ignores the delay asked for, so its calls up to the fade's end are
    // plain loops over two fixed delays and the fade table; a stretch in which the reader
    // holds its delay is its slide and plain reads; the rest goes through smoothRead as
    // usual, with the write position where the chain would have it.
    auto& r = readers[voice];
    const auto& gains = readerFades[voice];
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
            memoryWritePos = position;
            reads[firstChannel + c][j] = smoothRead (firstChannel + c, delays[c], voice, fadeSamples);
        }

        k += made;
        const int reached = c + made;   // calls from the start of frame j
        // One call (the usual step) moves on without dividing.
        const int framesOn = made == 1 ? (reached == numChannels ? 1 : 0) : reached / numChannels;
        c = reached - framesOn * numChannels;
        j += framesOn;
        position = advanceRingPosition (position, framesOn, length);
    }
    memoryWritePos = chunkStart;   // the chain writes the chunk from where it starts
}

int MarovaneAudioProcessor::framesHeldAhead (int voice, const int (&delays)[2], int numChannels, int j, int frames,
                                             int position, float (&reads)[2][renderChunkFrames], int firstChannel)
{
    // A reader that is not fading, whose every call from frame j on slides its window and
    // finds a candidate within two samples of the delay it holds, keeps that delay: such a
    // stretch of frames is the slide alone (run on copies first to find where it ends),
    // then plain reads at the held delay.
    auto& r = readers[voice];
    const int held = r.targetDelay;
    const int length = phraseMemory.getNumSamples();
    if (r.fadeRemaining > 0 || r.currentDelay < 2 || held >= length)
        return 0;

    int stretch = frames - j;
    for (int c = 0; c < numChannels && stretch > 0; ++c)
        stretch = slideWhileHolding (voice, firstChannel + c, juce::jmax (2, delays[c]), position, stretch, held, false);
    if (stretch <= 0)
        return 0;

    for (int c = 0; c < numChannels; ++c)
    {
        slideWhileHolding (voice, firstChannel + c, juce::jmax (2, delays[c]), position, stretch, held, true);
        const float* samples = phraseMemory.getReadPointer (firstChannel + c);
        for (int f = 0, p = position; f < stretch; ++f, p = nextRingPosition (p, length))
            reads[firstChannel + c][j + f] = samples[p - held < 0 ? p - held + length : p - held];
    }
    r.currentDelay = held;
    return stretch;
}

int MarovaneAudioProcessor::slideWhileHolding (int voice, int c, int requestedDelay, int position, int maxCalls,
                                               int held, bool commit) noexcept
{
    // Exactly slideZeroCrossing, call after call, while each result would be held.
    auto& cache = zeroCrossingCaches[voice][c];
    if (! cache.valid || cache.requestedDelay != requestedDelay || cache.nextWritePos != position)
        return 0;

    const int length = phraseMemory.getNumSamples();
    const float* samples = phraseMemory.getReadPointer (c);
    const int lo = cache.lo, hi = cache.hi;
    int best = cache.best, last = cache.writePos, p = position, calls = 0;
    float bestScore = cache.bestScore;
    for (; calls < maxCalls && best < hi; ++calls)
    {
        const float newcomer = zeroCrossingScoreBehind (samples, length, p, lo);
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

void MarovaneAudioProcessor::fadeAhead (const SmoothReader& r, const EqualPowerFade& gains, int calls, int numChannels,
                                        int j, int c, int position, float (&reads)[2][renderChunkFrames],
                                        int firstChannel) const noexcept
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

bool MarovaneAudioProcessor::renderVoicesAhead (int numChannels, int frames, bool cloud, bool shimmer)
{
    // CLOUD and SHIMMER hear only the memory, never the chain. When everything their readers
    // can read this chunk was written before it, their reads are made first, reader by
    // reader (each has a state of its own), and the shimmer's are folded: its libm calls
    // then run back to back instead of waiting on the chain. Their tones are stepped later,
    // in the chain's tail or just before the chain (toneVoicesAhead).
    if (referenceRendering || ! (cloud || shimmer) || ! voicesReadBeforeChunk (frames, cloud, shimmer))
        return false;

    if (cloud)
    {
        int d[2][3];
        cloudDelays (0, d[0]);
        cloudDelays (1, d[1]);
        for (int tap = 0; tap < 3; ++tap)
            readAhead (1 + tap, { d[0][tap], d[1][tap] }, rate.cloudFade, numChannels, 0, frames, aheadReads[tap]);
    }

    if (shimmer)
    {
        readAhead (4, { rate.shimmerDelay, rate.shimmerDelay }, rate.shimmerFade, numChannels, 0, frames, aheadReads[3]);
        for (int c = 0; c < numChannels; ++c)
            for (int j = 0; j < frames; ++j)
                aheadReads[3][c][j] = shimmerFolded (c, aheadReads[3][c][j]);
    }
    return true;
}

void MarovaneAudioProcessor::toneVoicesAhead (int numChannels, int frames, bool cloud, bool shimmer) noexcept
{
    // Each voice's tone on each channel is a recurrence of its own. Stepped together, frame
    // by frame, they overlap; one after another, each would wait out its own latency on
    // every sample. The tones are held in locals so no store to the chunk can alias them.
    float cloudTones[2] = { cloudTone[0], cloudTone[1] }, shimmerTones[2] = { shimmerTone[0], shimmerTone[1] };
    for (int j = 0; j < frames; ++j)
    {
        #pragma GCC unroll 2
        for (int c = 0; c < 2; ++c)
        {
            if (c >= numChannels)
                break;
            if (cloud)
                cloudAhead[c][j] = cloudTones[c] = nextCloudTone (cloudTones[c], aheadReads[0][c][j],
                                                                  aheadReads[1][c][j], aheadReads[2][c][j]);
            if (shimmer)
                shimmerAhead[c][j] = shimmerTones[c] = nextShimmerTone (shimmerTones[c], aheadReads[3][c][j]);
        }
    }
    std::copy (cloudTones, cloudTones + 2, cloudTone);
    std::copy (shimmerTones, shimmerTones + 2, shimmerTone);
}

bool MarovaneAudioProcessor::readMemoryAhead (int numChannels, int frames)
{
    // MEMORY's reader is heard by MEMORY alone. When MEMORY plays in one stage of the chain
    // and its reads reach only what was written before the chunk, they are made first, in
    // runs of frames at one delay. Its delay follows the bar position, which the chain
    // moves on by one each frame; it is followed here instead of in the chain.
    if (block.memoryStages != 1 || numChannels == 0)
        return false;

    SteppedDivision slice = frame.memorySlice;
    ReadReach reach;
    for (int j = 0, bar = barPhase; j < frames; ++j, bar = nextRingPosition (bar, block.barSamples))
    {
        memoryDelaysAhead[j] = memoryDelayAt (slice, bar, false);
        reach.add (memoryDelaysAhead[j], rate.zeroCrossingRadius);
    }
    reach.addHeld (readers[7]);
    if (! reach.behindChunk (frames, phraseMemory.getNumSamples()))
        return false;

    frame.memorySlice = slice;
    readAheadInRuns (7, memoryDelaysAhead, rate.memoryFade, numChannels, frames, memoryReadsAhead, 0);
    return true;
}

bool MarovaneAudioProcessor::readGhostAhead (int numChannels, int frames)
{
    // GHOST's readers, one per channel, are heard by GHOST alone. When GHOST plays in one
    // stage of the chain and its reads reach only what was written before the chunk, each
    // channel's reads are made first, in runs of frames at one tap. The tap follows the beat
    // position, which the chain moves on by one each frame; it is followed here instead.
    if (block.ghostStages != 1 || numChannels == 0)
        return false;

    SteppedDivision quarter = frame.ghostQuarter;
    ReadReach reach;
    for (int j = 0, beat = beatPhase; j < frames; ++j, beat = nextRingPosition (beat, block.beatSamples))
    {
        ghostDelaysAhead[j] = block.ghostTaps[ghostTapAt (quarter, beat, false)];
        reach.add (ghostDelaysAhead[j], rate.zeroCrossingRadius);
    }
    for (int c = 0; c < numChannels; ++c)
        reach.addHeld (readers[5 + c]);
    if (! reach.behindChunk (frames, phraseMemory.getNumSamples()))
        return false;

    frame.ghostQuarter = quarter;
    for (int c = 0; c < numChannels; ++c)
        readAheadInRuns (5 + c, ghostDelaysAhead, rate.ghostFade, 1, frames, ghostReadsAhead, c);
    return true;
}

bool MarovaneAudioProcessor::mixTapsAhead (int strategy, int numChannels, int frames, float (&mixed)[2][renderChunkFrames])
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
    if (! reach.behindChunk (frames, phraseMemory.getNumSamples()))
        return false;

    for (int c = 0; c < numChannels; ++c)
    {
        const float* a = memoryRunBehind (c, d[0], frames, tapRunCopies[0]);
        const float* b = memoryRunBehind (c, d[1], frames, tapRunCopies[1]);
        if (strategy == bloom)
        {
            for (int j = 0; j < frames; ++j)
                mixed[c][j] = bloomTapMix (a[j], b[j]);
            continue;
        }
        const float* e = memoryRunBehind (c, d[2], frames, tapRunCopies[2]);
        for (int j = 0; j < frames; ++j)
            mixed[c][j] = spaceTapMix (a[j], b[j], e[j]);
    }
    return true;
}

const float* MarovaneAudioProcessor::memoryRunBehind (int channel, int delay, int frames, float* copy) const noexcept
{
    // The memory `delay` behind each frame of the chunk (0 < delay < length): a stretch of
    // the ring, or where it wraps, the two pieces copied one after the other.
    const int length = phraseMemory.getNumSamples();
    const float* ring = phraseMemory.getReadPointer (channel);
    const int first = memoryWritePos - delay < 0 ? memoryWritePos - delay + length : memoryWritePos - delay;
    if (first + frames <= length)
        return ring + first;

    const int head = length - first;
    std::copy (ring + first, ring + length, copy);
    std::copy (ring, ring + (frames - head), copy + head);
    return copy;
}

void MarovaneAudioProcessor::readAheadInRuns (int voice, const int* delays, int fadeSamples, int numChannels, int frames,
                                              float (&reads)[2][renderChunkFrames], int firstChannel)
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

void MarovaneAudioProcessor::forgetReadsAhead() noexcept
{
    // What was made ahead belongs to one chunk: the next chunk's chain must not take it.
    memoryReadsAreAhead = ghostReadsAreAhead = bloomTapsAreAhead = spaceTapsAreAhead = false;
}

MarovaneAudioProcessor::StagesAhead MarovaneAudioProcessor::renderStagesAhead (float* const* samples, int numChannels,
                                                                              int start, int frames)
{
    StagesAhead ahead;
    forgetReadsAhead();
    if (referenceRendering)
        return ahead;

    const Recipe& recipe = blockRecipe;
    memoryReadsAreAhead = readMemoryAhead (numChannels, frames);
    ghostReadsAreAhead = readGhostAhead (numChannels, frames);
    bloomTapsAreAhead = mixTapsAhead (bloom, numChannels, frames, bloomTapsAhead);
    spaceTapsAreAhead = mixTapsAhead (space, numChannels, frames, spaceTapsAhead);

    // MEMORY first in the chain hears the dry input: with its reads made, the whole stage.
    if (memoryReadsAreAhead && recipe.primary == memory)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int j = 0; j < frames; ++j)
                primaryAhead[c][j] = juce::jlimit (-1.12f, 1.12f, memoryLayer (sanitise (samples[c][start + j]),
                                                                               memoryReadsAhead[c][j], c));
        ahead.primary = true;
    }

    // AGE hearing the dry input, or a first stage rendered ahead, has its whole chunk's
    // curve known before the chain: its tanh runs in lanes instead of once per sample in it.
    const bool ageFirst = recipe.primary == age;
    if (ageFirst || (ahead.primary && recipe.count >= 2 && recipe.secondary == age))
    {
        for (int c = 0; c < numChannels; ++c)
        {
            for (int j = 0; j < frames; ++j)
                ageCurveAhead[c][j] = block.ageDrive * (ageFirst ? sanitise (samples[c][start + j]) : primaryAhead[c][j]);
            tanhOfRun (ageCurveAhead[c], frames);
        }
        ahead.ageStage = ageFirst ? 1 : 2;
    }
    return ahead;
}

double MarovaneAudioProcessor::renderChain (float* const* samples, int numChannels, int start, int frames,
                                            const ChainSettings& settings, bool voicesAhead, double inputEnergy)
{
    // The channel count fixed at compile time: the per-channel state is then addressed
    // directly and the two channels' work runs without a loop between them.
    switch (numChannels)
    {
        case 2:  return renderChainOf<2> (samples, start, frames, settings, voicesAhead, inputEnergy);
        case 1:  return renderChainOf<1> (samples, start, frames, settings, voicesAhead, inputEnergy);
        default: return renderChainOf<0> (samples, start, frames, settings, voicesAhead, inputEnergy);
    }
}

/** Frame i's input on channel c, made safe: written into the memory at its write position,
    kept as the chunk's dry sample j and summed into the input energy (in frame order). */
forcedinline float MarovaneAudioProcessor::takeInput (float* const* samples, float* const* memoryChannels, int c, int i, int j,
                                                     double& inputEnergy) noexcept
{
    const float x = sanitise (samples[c][i]);
    marovane::storeShared (memoryChannels[c] + memoryWritePos, x);
    chunkDry[c][j] = x;
    inputEnergy += x * x;
    return x;
}

/** The chain's first stage of frame j's input x on channel c: made ahead, or from AGE's
    curve made ahead, or the strategy's transform; limited. */
forcedinline float MarovaneAudioProcessor::firstStageOf (int strategy, float x, int c, int j, const StagesAhead& ahead)
{
    if (ahead.primary)
        return primaryAhead[c][j];
    return limitedTo (-1.12f, 1.12f, ahead.ageStage == 1 ? ageTapeAfterCurve (ageCurveAhead[c][j], c)
                                                         : transform (strategy, x, c, j));
}

template <int numChannels>
double MarovaneAudioProcessor::renderChainOf (float* const* samples, int start, int frames,
                                              const ChainSettings& settings, bool voicesAhead, double inputEnergy)
{
    const Recipe& recipe = blockRecipe;
    const int memoryLength = phraseMemory.getNumSamples();
    const int feedbackLength = feedbackBuffer.getNumSamples();
    const int half = juce::jmax (1, block.beatSamples / 2);
    float* memoryChannels[2] = { phraseMemory.getWritePointer (0), phraseMemory.getWritePointer (1) };
    float* feedback[2] = { feedbackBuffer.getWritePointer (0), feedbackBuffer.getWritePointer (1) };

    const StagesAhead ahead = renderStagesAhead (samples, numChannels, start, frames);
    const unsigned positionsToFollow = block.strategiesInChain & (memoryReadsAreAhead ? ~strategyBit (memory) : ~0u)
                                                               & (ghostReadsAreAhead ? ~strategyBit (ghost) : ~0u);
    if constexpr (numChannels > 0)
    {
        if (chainRunsInPasses (numChannels, frames, voicesAhead, settings))
        {
            inputEnergy = renderChainInPasses<numChannels> (samples, start, frames, settings, ahead, positionsToFollow,
                                                            inputEnergy);
            forgetReadsAhead();
            return inputEnergy;
        }
    }

    if (voicesAhead)
        toneVoicesAhead (numChannels, frames, blockRecipe.cloud, settings.shimmerOn);

    for (int j = 0; j < frames; ++j)
    {
        const int i = start + j;
        followFramePositions (i, positionsToFollow);

        #pragma GCC unroll 2
        for (int c = 0; c < numChannels; ++c)
        {
            const float x = takeInput (samples, memoryChannels, c, i, j, inputEnergy);
            float y = firstStageOf (recipe.primary, x, c, j, ahead);
            if (recipe.count >= 2)
            {
                const float y2 = juce::jlimit (-1.12f, 1.12f, ahead.ageStage == 2 ? ageTapeAfterCurve (ageCurveAhead[c][j], c)
                                                                                  : transform (recipe.secondary, y, c, j));
                y = y * (1.0f - settings.k2) + y2 * settings.k2;
            }
            if (recipe.count >= 3)
            {
                const float y3 = juce::jlimit (-1.12f, 1.12f, transform (recipe.tertiary, y, c, j));
                y = y * (1.0f - settings.k3) + y3 * settings.k3;
            }

            wetSmooth[c] += (y - wetSmooth[c]) * rate.chainSmoothing;
            float s = wetSmooth[c];

            if (settings.fractureInChain)
                s = s * settings.fractureBlend + x * (1.0f - settings.fractureBlend);

            if (recipe.cloud)
            {
                const float tone = voicesAhead ? cloudAhead[c][j] : cloudVoice (c);
                s = s * (1.0f - settings.cloudMix) + tone * settings.cloudMix;
            }

            if (settings.shimmerOn)
            {
                const float tone = voicesAhead ? shimmerAhead[c][j]
                                               : shimmerVoice (c, smoothRead (c, rate.shimmerDelay, 4, rate.shimmerFade));
                s = s * (1.0f - settings.shimmerMix) + tone * settings.shimmerMix;
            }

            // The feedback line is read half a beat behind its write position.
            int readPos = feedbackWritePos - half;
            if (readPos < 0)
                readPos = ringIndex (readPos, feedbackLength);
            const float r = feedback[c][readPos];
            float v = s * (1.0f - settings.feedbackGain) + r * settings.feedbackGain;

            v = slewState[c] + juce::jlimit (-0.12f, 0.12f, v - slewState[c]);
            slewState[c] = v;
            feedback[c][feedbackWritePos] = juce::jlimit (-1.2f, 1.2f, v);

            chunkWet[c][j] = v;
        }

        memoryWritePos = nextRingPosition (memoryWritePos, memoryLength);
        feedbackWritePos = nextRingPosition (feedbackWritePos, feedbackLength);
        beatPhase = nextRingPosition (beatPhase, block.beatSamples);
        barPhase = nextRingPosition (barPhase, block.barSamples);
    }
    forgetReadsAhead();
    return inputEnergy;
}

int MarovaneAudioProcessor::stageStrategy (int stage) const noexcept
{
    const Recipe& recipe = blockRecipe;
    return stage == 1 ? recipe.primary : (stage == 2 ? recipe.secondary : recipe.tertiary);
}

bool MarovaneAudioProcessor::chainRunsInPasses (int numChannels, int frames, bool voicesAhead,
                                                const ChainSettings& settings) const noexcept
{
    // The chain may run stage by stage over the whole chunk, then its tail, when that
    // changes no result. The stages never hear the feedback, only the input and the memory,
    // and each strategy keeps its own state; so it may unless a strategy plays in two stages
    // (their calls on its state would change order), or a stage after the first, or CLOUD or
    // SHIMMER in the tail, reads the memory where the chunk's own frames could land. The
    // first stage writes the chunk's input as it goes, so a later read finds all of it
    // written: the same samples only if no read reaches back so far that it wraps the ring
    // onto frames written after its own. FRACTURE's and DRIFT's delays have a bound for the
    // block; the readers of REARRANGE and of the voices (when not made ahead) have none.
    if (referenceRendering || numChannels == 0)
        return false;
    if ((blockRecipe.cloud || settings.shimmerOn) && ! voicesAhead)
        return false;

    const int stages = blockRecipe.count >= 3 ? 3 : (blockRecipe.count >= 2 ? 2 : 1);
    unsigned seen = 0;
    for (int stage = 1; stage <= stages; ++stage)
    {
        const int s = stageStrategy (stage);
        if (s < rearrange || s > memory || (seen & strategyBit (s)) != 0)
            return false;
        seen |= strategyBit (s);

        const bool readsNothingInChunk = s == age || s == negativeSpace || (s == memory && memoryReadsAreAhead)
                                      || (s == ghost && ghostReadsAreAhead) || (s == bloom && bloomTapsAreAhead)
                                      || (s == space && spaceTapsAreAhead);
        const bool readsWithinBound = (s == fracture || s == drift)
                                   && farthestDirectRead (s) < (long long) phraseMemory.getNumSamples() - frames;
        if (stage > 1 && ! readsNothingInChunk && ! readsWithinBound)
            return false;
    }
    return true;
}

long long MarovaneAudioProcessor::farthestDirectRead (int strategy) const noexcept
{
    // FRACTURE reads 1 to 9 fragments back, a fragment further on every third: at most ten.
    // DRIFT's sweep reaches twice its depth.
    if (strategy == fracture)
        return 10LL * block.fragment;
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
double MarovaneAudioProcessor::renderChainInPasses (float* const* samples, int start, int frames,
                                                    const ChainSettings& settings, const StagesAhead& ahead,
                                                    unsigned positionsToFollow, double inputEnergy)
{
    // Each stage over the whole chunk, in place in chunkWet, then the tail. A stage follows
    // the frame positions of its own strategy only, from the chunk's start.
    const int beatAtStart = beatPhase, barAtStart = barPhase, memoryAtStart = memoryWritePos;
    withStrategy (stageStrategy (1), [&] (auto s) {
        inputEnergy = firstStagePass<numChannels, decltype (s)::value> (samples, start, frames, ahead,
                                                                        positionsToFollow, inputEnergy);
    });
    const int beatAtEnd = beatPhase, barAtEnd = barPhase, memoryAtEnd = memoryWritePos;

    const float weights[2] = { settings.k2, settings.k3 };
    for (int stage = 2; stage <= juce::jmin (3, blockRecipe.count); ++stage)
    {
        beatPhase = beatAtStart;
        barPhase = barAtStart;
        memoryWritePos = memoryAtStart;
        withStrategy (stageStrategy (stage), [&] (auto s) {
            laterStagePass<numChannels, decltype (s)::value> (stage, start, frames, ahead, positionsToFollow,
                                                             weights[stage - 2]);
        });
    }
    beatPhase = beatAtEnd;
    barPhase = barAtEnd;
    memoryWritePos = memoryAtEnd;

    chainTailPass<numChannels> (frames, settings);
    return inputEnergy;
}

template <int numChannels, int strategy>
double MarovaneAudioProcessor::firstStagePass (float* const* samples, int start, int frames, const StagesAhead& ahead,
                                               unsigned positionsToFollow, double inputEnergy)
{
    // The chunk's input into the memory, frame by frame, each frame before the stage reads.
    const int memoryLength = phraseMemory.getNumSamples();
    float* memoryChannels[2] = { phraseMemory.getWritePointer (0), phraseMemory.getWritePointer (1) };
    const unsigned follow = positionsToFollow & strategyBit (strategy);

    for (int j = 0; j < frames; ++j)
    {
        const int i = start + j;
        followFramePositions (i, follow);

        #pragma GCC unroll 2
        for (int c = 0; c < numChannels; ++c)
        {
            chunkWet[c][j] = firstStageOf (strategy, takeInput (samples, memoryChannels, c, i, j, inputEnergy), c, j, ahead);
        }

        memoryWritePos = nextRingPosition (memoryWritePos, memoryLength);
        beatPhase = nextRingPosition (beatPhase, block.beatSamples);
        barPhase = nextRingPosition (barPhase, block.barSamples);
    }
    return inputEnergy;
}

template <int numChannels, int strategy>
void MarovaneAudioProcessor::laterStagePass (int stage, int start, int frames, const StagesAhead& ahead,
                                             unsigned positionsToFollow, float k)
{
    // Mixes the stage's result into what the stages before it made of each frame. FRACTURE
    // and DRIFT read the memory where the chain would have its write position; they, AGE and
    // NEGATIVE SPACE follow frame positions. Every other strategy a later stage may play
    // reads what was made ahead, so its loop has no branch and runs in vector lanes.
    constexpr bool readsMemory = strategy == fracture || strategy == drift;
    constexpr bool followsPositions = strategy == age || strategy == negativeSpace || readsMemory;
    const int memoryLength = phraseMemory.getNumSamples();
    const unsigned follow = positionsToFollow & strategyBit (strategy);
    const bool ageAhead = ahead.ageStage == stage;
    for (int j = 0; j < frames; ++j)
    {
        if constexpr (followsPositions)
            followFramePositions (start + j, follow);

        #pragma GCC unroll 2
        for (int c = 0; c < numChannels; ++c)
        {
            const float y = chunkWet[c][j];
            const float result = limitedTo (-1.12f, 1.12f, laterStageResult<strategy> (y, c, j, ageAhead));
            chunkWet[c][j] = y * (1.0f - k) + result * k;
        }

        if constexpr (followsPositions)
        {
            beatPhase = nextRingPosition (beatPhase, block.beatSamples);
            barPhase = nextRingPosition (barPhase, block.barSamples);
        }
        if constexpr (readsMemory)
            memoryWritePos = nextRingPosition (memoryWritePos, memoryLength);
    }
}

template <int strategy>
float MarovaneAudioProcessor::laterStageResult (float y, int c, int j, bool ageAhead)
{
    // What transform gives in a stage after the first, where chainRunsInPasses has made sure
    // the strategy's reads (if it has any) were made ahead or land behind the chunk's frames.
    if constexpr (strategy == memory)
        return memoryLayer (y, memoryReadsAhead[c][j], c);
    else if constexpr (strategy == ghost)
        return ghostTaps (y, ghostReadsAhead[c][j]);
    else if constexpr (strategy == bloom)
        return bloomOf (y, bloomTapsAhead[c][j]);
    else if constexpr (strategy == space)
        return spaceOf (y, spaceTapsAhead[c][j]);
    else if constexpr (strategy == age)
        return ageAhead ? ageTapeAfterCurve (ageCurveAhead[c][j], c) : ageTape (y, c);
    else
        return transform (strategy, y, c, j);
}

template <int numChannels>
void MarovaneAudioProcessor::chainTailPass (int frames, const ChainSettings& settings)
{
    // The stages' result smoothed, the voices mixed in, then the feedback and its slew, frame
    // by frame. CLOUD's and SHIMMER's tones are stepped here, from their reads made ahead:
    // their recurrences then overlap the smoother's instead of waiting alone. The block's
    // weights and the recurrences are locals: as members they would be reloaded after every
    // store to a float array that might alias them.
    const int feedbackLength = feedbackBuffer.getNumSamples();
    const int half = juce::jmax (1, block.beatSamples / 2);
    float* feedback[2] = { feedbackBuffer.getWritePointer (0), feedbackBuffer.getWritePointer (1) };
    const double smoothing = rate.chainSmoothing;
    const bool fractureInChain = settings.fractureInChain, cloud = blockRecipe.cloud, shimmer = settings.shimmerOn;
    const float fractureBlend = settings.fractureBlend, cloudMix = settings.cloudMix, shimmerMix = settings.shimmerMix;
    const float feedbackGain = settings.feedbackGain;
    float wet[2] = { wetSmooth[0], wetSmooth[1] }, slew[2] = { slewState[0], slewState[1] };
    float cloudTones[2] = { cloudTone[0], cloudTone[1] }, shimmerTones[2] = { shimmerTone[0], shimmerTone[1] };
    int writePos = feedbackWritePos;

    for (int j = 0; j < frames; ++j)
    {
        int readPos = writePos - half;   // half a beat behind the write position
        if (readPos < 0)
            readPos = ringIndex (readPos, feedbackLength);

        #pragma GCC unroll 2
        for (int c = 0; c < numChannels; ++c)
        {
            wet[c] += (chunkWet[c][j] - wet[c]) * smoothing;
            float s = wet[c];
            if (fractureInChain)
                s = s * fractureBlend + chunkDry[c][j] * (1.0f - fractureBlend);
            if (cloud)
            {
                cloudTones[c] = nextCloudTone (cloudTones[c], aheadReads[0][c][j], aheadReads[1][c][j], aheadReads[2][c][j]);
                s = s * (1.0f - cloudMix) + cloudTones[c] * cloudMix;
            }
            if (shimmer)
            {
                shimmerTones[c] = nextShimmerTone (shimmerTones[c], aheadReads[3][c][j]);
                s = s * (1.0f - shimmerMix) + shimmerTones[c] * shimmerMix;
            }

            const float r = feedback[c][readPos];
            float v = s * (1.0f - feedbackGain) + r * feedbackGain;
            v = slew[c] + juce::jlimit (-0.12f, 0.12f, v - slew[c]);
            slew[c] = v;
            feedback[c][writePos] = juce::jlimit (-1.2f, 1.2f, v);
            chunkWet[c][j] = v;
        }
        writePos = nextRingPosition (writePos, feedbackLength);
    }

    feedbackWritePos = writePos;
    std::copy (wet, wet + 2, wetSmooth);
    std::copy (slew, slew + 2, slewState);
    std::copy (cloudTones, cloudTones + 2, cloudTone);
    std::copy (shimmerTones, shimmerTones + 2, shimmerTone);
}

void MarovaneAudioProcessor::tanhOfRun (float* values, int n) const noexcept
{
    if (referenceRendering)
        for (int i = 0; i < n; ++i)
            values[i] = std::tanh (values[i]);
    else
        marovane::tanhInPlace (values, n);
}

void MarovaneAudioProcessor::saturateChunk (int numChannels, int frames, const ChainSettings& settings)
{
    for (int c = 0; c < numChannels; ++c)
    {
        float* wet = chunkWet[c];
        for (int j = 0; j < frames; ++j)
            wet[j] *= settings.drive;
        tanhOfRun (wet, frames);
        for (int j = 0; j < frames; ++j)
            wet[j] = settings.wetGain * (wet[j] / settings.driveNorm);
    }
}

double MarovaneAudioProcessor::shapeOutput (float* const* samples, int numChannels, int start, int frames,
                                            const ChainSettings& settings, double outputEnergy)
{
    // The output smoother, then its tanh curve (kept apart so the libm calls run back to
    // back), then the level that keeps 1.0 near 1.0 and the hard limit.
    // The smoothers are held in locals for the chunk: as members they would go through
    // memory on every sample, the stores to the chunk being floats that might alias them.
    float smooth[2] = { outputSmooth[0], outputSmooth[1] };
    for (int j = 0; j < frames; ++j)
    {
        #pragma GCC unroll 2
        for (int c = 0; c < 2; ++c)
        {
            if (c >= numChannels)
                break;
            const float out = blockEngaged ? blendSwitch (c, chunkWet[c][j]) : chunkDry[c][j];
            smooth[c] += (juce::jlimit (-1.0f, 1.0f, out) - smooth[c]) * settings.outputK;
            chunkWet[c][j] = 0.84f * smooth[c];
        }
        if (switchFadeRemaining > 0)
            --switchFadeRemaining;
    }
    std::copy (smooth, smooth + 2, outputSmooth);

    // The level and the limit channel by channel, in vector lanes; the energy after, summed
    // in frame order as one by one (a running double total: its order is its result).
    for (int c = 0; c < numChannels; ++c)
    {
        float* out = chunkWet[c];
        tanhOfRun (out, frames);
        for (int j = 0; j < frames; ++j)
            out[j] = juce::jlimit (-0.9f, 0.9f, out[j] / 0.6858091f);   // divisor: tanh (0.84)
        std::copy (out, out + frames, samples[c] + start);
    }

    for (int j = 0; j < frames; ++j)
        for (int c = 0; c < numChannels; ++c)
            outputEnergy += chunkWet[c][j] * chunkWet[c][j];
    return outputEnergy;
}

void MarovaneAudioProcessor::snapshotOutput (const juce::AudioBuffer<float>& buffer)
{
    const int length = outputHistory.getNumSamples();
    const int numSamples = buffer.getNumSamples();
    if (length <= 0 || numSamples <= 0)
        return;

    int pos = outputHistoryWritePos.load (std::memory_order_relaxed);
    if (pos < 0 || pos >= length)
        pos = ringIndex (pos, length);

    // The block lands in at most a few runs up to the ring's end, then from its start.
    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    for (int done = 0; done < numSamples;)
    {
        const int run = juce::jmin (numSamples - done, length - pos);
        for (int ch = 0; ch < numChannels; ++ch)
            marovane::copyShared (outputHistory.getWritePointer (ch) + pos, buffer.getReadPointer (ch) + done, run);
        done += run;
        pos = pos + run == length ? 0 : pos + run;
    }
    outputHistoryWritePos.store (pos, std::memory_order_release);
}
