// What the nine strategies (engine/Strategies.h) need besides the sample: delays come from
// the block's tempo values, the bar position and the recipe's seed. What depends only on
// the block (tempo, wild, recipe, rate) is worked out once per block, what depends on the
// bar and beat positions once per frame for both channels; the strategies only mix and read.
#include "FastEngine.h"
#include "Strategies.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    auto& b = s.block;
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
    s.scratch.remembered.driftDelays.keepFor ((uint64_t) (uint32_t) b.barSamples << 32 | depthBits);

    b.ageDrive = 2.6f * W + 1.6f;
    b.ageDip = 0.52f - 0.12f * W;
    b.halfSlice = juce::jmax (1, S / 2);

    b.spaceMix = 0.24f * W + 0.38f;

    b.fragment = juce::jmax (96, (int) (((1.0f - W) * 0.075f + 0.025f) * inputs.sampleRate));
    b.fragmentEdge = juce::jmin (juce::jmax (24, (int) (0.014 * inputs.sampleRate)), b.fragment / 3);

    b.gapThreshold = (int) (4.0f * W + 2.0f);

    b.memoryBars = (int) (recipe.seed % 15u) + 2;
    b.memoryLimit = juce::jmax (3, s.phraseMemory.getNumSamples()) - 2;
    b.memoryMix = 0.25f * W + 0.55f;
}
