// The block's values: its tempo lengths and wild amounts, what the nine strategies
// (Strategies.h) need besides the sample, and what the chain's tail and the output stage mix
// with. Delays come from the block's tempo values, the bar position and the recipe's seed.
// What depends only on the block (tempo, wild, recipe, rate) is worked out here once per
// block, what depends on the bar and beat positions once per frame for both channels
// (Strategies.h); the strategies only mix and read.
#include "FastEngine.h"
#include "Strategies.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void marovane::FastEngine::computeBlockValues()
{
    block.beatSamples = juce::jmax (64, (int) (inputs.sampleRate * 60.0 / inputs.tempoBpm));
    block.barSamples = 4 * block.beatSamples;
    block.sliceSamples = juce::jmax (32, block.barSamples / juce::jmax (1, inputs.recipe.sliceDiv));

    const float w = inputs.wild;
    block.wild = w;
    block.voiceWild = (inputs.rhythmicSource && w > 0.78f)
                          ? 0.78f + (w - 0.78f) * 0.18f
                          : w;
    computeStrategyConstants();
}

float marovane::FastEngine::applyStrategy (int strategy, float x, int channel, int sampleIndex)
{
    // One sample on its own, from whatever block values are set: everything derived afresh.
    computeStrategyConstants();
    const ChainPosition at = chainPositionNow();
    if (strategy >= rearrange && strategy <= memory)
        followFramePositions (sampleIndex, strategyBit (strategy), at);
    return transform (strategy, x, juce::jlimit (0, 1, channel), 0, at.memory);
}

void marovane::FastEngine::computeStrategyConstants()
{
    auto& b = block;
    const float W = b.voiceWild;
    const int B = b.beatSamples, S = b.sliceSamples;
    const auto& recipe = inputs.recipe;

    b.strategiesInChain = 0;
    b.memoryStages = b.ghostStages = 0;
    for (int i = 0; i < juce::jlimit (1, 3, recipe.count); ++i)
    {
        const int strategy = i == 0 ? recipe.primary : (i == 1 ? recipe.secondary : recipe.tertiary);
        if (strategy >= rearrange && strategy <= memory)
            b.strategiesInChain |= strategyBit (strategy);
        b.memoryStages += strategy == memory ? 1 : 0;
        b.ghostStages += strategy == ghost ? 1 : 0;
    }

    b.rearrangeFade = juce::jmin (juce::jmax (96, S / 2), juce::jmax (96, (int) ((0.02f * W + 0.038f) * inputs.sampleRate)));

    b.quarterBeat = juce::jmax (1, B / 4);
    b.ghostTaps[0] = B / 2;
    b.ghostTaps[1] = B;
    b.ghostTaps[2] = B / 2 + B;
    b.ghostTaps[3] = 2 * B;
    b.ghostMix = 0.28f * W + 0.30f;

    b.bloomDelay = juce::jmax (1, (int) ((0.7f * W + 0.42f) * inputs.sampleRate));
    b.bloomMix = 0.3f * W + 0.36f;

    b.driftDepth = 190.0f * W + 24.0f;
    b.driftMix = 0.3f * W + 0.28f;
    uint32_t depthBits;
    std::memcpy (&depthBits, &b.driftDepth, sizeof depthBits);
    scratch.remembered.driftDelays.keepFor ((uint64_t) (uint32_t) b.barSamples << 32 | depthBits);

    b.ageDrive = 2.6f * W + 1.6f;
    b.ageDip = 0.52f - 0.12f * W;
    b.halfSlice = juce::jmax (1, S / 2);

    b.spaceMix = 0.24f * W + 0.38f;

    b.fragment = juce::jmax (96, (int) (((1.0f - W) * 0.075f + 0.025f) * inputs.sampleRate));
    b.fragmentEdge = juce::jmin (juce::jmax (24, (int) (0.014 * inputs.sampleRate)), b.fragment / 3);

    b.gapThreshold = (int) (4.0f * W + 2.0f);

    b.memoryBars = (int) (recipe.seed % 15u) + 2;
    b.memoryLimit = juce::jmax (3, phraseMemory.getNumSamples()) - 2;
    b.memoryMix = 0.25f * W + 0.55f;
}

marovane::FastEngine::ChainSettings marovane::FastEngine::chainSettingsForBlock() const
{
    const Recipe& recipe = inputs.recipe;
    const float w = block.wild;
    const bool rhythmic = inputs.rhythmicSource;

    ChainSettings settings;
    settings.shimmerOn = recipe.shimmer && inputs.keyConfidence > 0.25f;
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
