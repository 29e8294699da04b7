// What the nine strategies (engine/Strategies.h) need besides the sample: delays come from
// the block's tempo values, the bar position and the recipe's seed. What depends only on
// the block (tempo, wild, recipe, rate) is worked out once per block, what depends on the
// bar and beat positions once per frame for both channels; the strategies only mix and read.
#include "PluginProcessor.h"
#include "Strategies.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr unsigned bit (int strategy) noexcept { return 1u << strategy; }
} // namespace

float MarovaneAudioProcessor::applyStrategy (int strategy, float x, int channel, int sampleIndex)
{
    // One sample on its own, from whatever block values are set: everything derived afresh.
    computeStrategyConstants();
    if (strategy >= rearrange && strategy <= memory)
        followFramePositions (sampleIndex, bit (strategy));
    return transform (strategy, x, juce::jlimit (0, 1, channel));
}

void MarovaneAudioProcessor::computeStrategyConstants()
{
    auto& b = block;
    const float W = b.voiceWild;
    const int B = b.beatSamples, S = b.sliceSamples;
    const auto& recipe = blockRecipe;

    b.strategiesInChain = 0;
    for (int i = 0; i < juce::jlimit (1, 3, recipe.count); ++i)
    {
        const int s = i == 0 ? recipe.primary : (i == 1 ? recipe.secondary : recipe.tertiary);
        if (s >= rearrange && s <= memory)
            b.strategiesInChain |= bit (s);
    }

    b.rearrangeFade = juce::jmin (juce::jmax (96, S / 2), juce::jmax (96, (int) ((0.02f * W + 0.038f) * sampleRate)));

    b.quarterBeat = juce::jmax (1, B / 4);
    b.ghostTaps[0] = B / 2;
    b.ghostTaps[1] = B;
    b.ghostTaps[2] = B / 2 + B;
    b.ghostTaps[3] = 2 * B;
    b.ghostMix = 0.28f * W + 0.30f;

    b.bloomDelay = juce::jmax (1, (int) ((0.7f * W + 0.42f) * sampleRate));
    b.bloomMix = 0.3f * W + 0.36f;

    b.driftDepth = 190.0f * W + 24.0f;
    b.driftMix = 0.3f * W + 0.28f;

    b.ageDrive = 2.6f * W + 1.6f;
    b.ageDip = 0.52f - 0.12f * W;
    b.halfSlice = juce::jmax (1, S / 2);

    b.spaceMix = 0.24f * W + 0.38f;

    b.fragment = juce::jmax (96, (int) (((1.0f - W) * 0.075f + 0.025f) * sampleRate));
    b.fragmentEdge = juce::jmin (juce::jmax (24, (int) (0.014 * sampleRate)), b.fragment / 3);

    b.gapThreshold = (int) (4.0f * W + 2.0f);

    b.memoryBars = (int) (recipe.seed % 15u) + 2;
    b.memoryLimit = juce::jmax (3, phraseMemory.getNumSamples()) - 2;
    b.memoryMix = 0.25f * W + 0.55f;
}

void MarovaneAudioProcessor::followFramePositions (int sampleIndex, unsigned strategies)
{
    const auto& b = block;
    auto& f = frame;
    const bool divide = referenceRendering;
    const uint32_t seed = blockRecipe.seed;

    if (strategies & bit (rearrange))
    {
        const int R = b.barSamples, S = b.sliceSamples;
        const int sliceDiv = blockRecipe.sliceDiv, rotation = blockRecipe.rotation;
        const int p = barPhase < R && ! divide ? barPhase : barPhase % R;
        f.rearrangeSlice.follow (p, S, divide);
        const int slice = f.rearrangeSlice.quotient, pos = f.rearrangeSlice.remainder;

        const int key[3] = { slice, rotation, sliceDiv };
        if (divide || ! std::equal (key, key + 3, f.rearrangeSourceKey))
        {
            // 64-bit: a recipe from a document may carry any rotation or slice division.
            f.rearrangeSource = (int) (((long long) slice + rotation) % juce::jmax (1, sliceDiv));
            std::copy (key, key + 3, f.rearrangeSourceKey);
        }
        f.rearrangeDelay = memoryDelayFor (juce::jmax (1LL, (long long) R - ((long long) f.rearrangeSource * S + pos)));
    }

    if (strategies & bit (ghost))
    {
        f.ghostQuarter.follow (beatPhase, b.quarterBeat, divide);
        f.ghostTap = (int) (((uint32_t) f.ghostQuarter.quotient + seed) % 4u);
    }

    if (strategies & bit (drift))
    {
        // The sweep adds the index within the block to the bar position, so it depends on
        // the host's block size.
        const double phase = (double) (sampleIndex + barPhase) / (double) juce::jmax (1, b.barSamples);
        const double lfo = std::sin (phase * (2.0 * juce::MathConstants<double>::pi) * 1.31);
        f.driftDelay = juce::jmax (1, (int) (b.driftDepth * (lfo + 1.0)));
    }

    if (strategies & bit (age))
    {
        f.ageHalfSlice.follow (barPhase, b.halfSlice, divide);
        const auto n = (uint32_t) f.ageHalfSlice.quotient + seed;
        f.ageTarget = (n % 19u == 0) ? b.ageDip : 1.0f;
    }

    if (strategies & bit (fracture))
    {
        const int G = b.fragment, E = b.fragmentEdge;
        f.fragment.follow (barPhase, G, divide);
        const int F = f.fragment.remainder;
        const auto n = (uint32_t) f.fragment.quotient + seed;

        int delay = (int) (n % 9u + 1) * G;
        if (n % 3u == 0)
            delay += G - 2 * F;
        f.fragmentDelay = juce::jmax (1, std::abs (delay));

        float Q = 1.0f;
        if (F < E)
            Q = (float) F / (float) E;
        else if (F > G - E)
            Q = (float) (G - F) / (float) E;
        f.fragmentGain = juce::jlimit (0.0f, 1.0f, Q);
    }

    if (strategies & bit (negativeSpace))
    {
        f.gapQuarter.follow (barPhase, b.quarterBeat, divide);
        const auto m = ((uint32_t) f.gapQuarter.quotient * 5u + seed) % 11u;
        f.inGap = (int) m < b.gapThreshold;
    }

    if (strategies & bit (memory))
    {
        const int S = b.sliceSamples;
        f.memorySlice.follow (barPhase, juce::jmax (1, S), divide);
        const int d = b.memoryBars * b.barSamples + S * (f.memorySlice.quotient % 4);
        f.memoryDelay = juce::jmin (d, b.memoryLimit);
    }
}
