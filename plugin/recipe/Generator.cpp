// The recipe generator: the latest analysis, the SAFE..WILD amount and a 32-bit seed make
// one recipe. Every random choice comes from one juce::Random in a fixed order of draws,
// so the same seed with the same analysis, wild amount, kept direction and filled slots
// always gives the same recipe, bit for bit.
#include "PluginProcessor.h"

#include <array>

namespace
{
constexpr int sliceDivisions[5] = { 4, 6, 8, 12, 16 };

using Weights = std::array<float, MarovaneAudioProcessor::numStrategies>;

//                                 REARR  GHOST  BLOOM  DRIFT  AGE   SPACE  FRACT  NEG    MEMORY
constexpr Weights neutralWeights   { 1.0f,  1.0f,  1.0f,  1.0f,  1.0f, 1.0f,  1.0f,  1.0f,  0.65f };
constexpr Weights rhythmicWeights  { 2.7f,  1.7f,  0.55f, 1.0f,  1.0f, 1.0f,  2.3f,  2.1f,  0.65f };
constexpr Weights sustainedWeights { 0.55f, 1.0f,  2.7f,  2.1f,  1.5f, 2.2f,  1.0f,  0.65f, 0.65f };
} // namespace

int MarovaneAudioProcessor::chooseWeightedStrategy (juce::Random& random, int excluded)
{
    bool anySlotFilled = false;
    {
        const juce::ScopedLock lock (slotLock);
        for (const auto& slot : slots)
            anySlotFilled = anySlotFilled || slot.filled;
    }

    Weights w = rhythmicSource.load() ? rhythmicWeights
              : sustainedSource       ? sustainedWeights
                                      : neutralWeights;

    if (stereoWidth < 0.18f)
        w[space] += 1.0f;                  // a narrow source: open it up
    if (relativeFlux > 0.68f)
        w[age] += 1.0f;
    if (repetition > 0.62f)
    {
        w[rearrange] += 1.2f;
        w[ghost] += 0.8f;
        w[memory] = 1.85f;
    }
    if (sparseness > 0.55f)
    {
        w[ghost] += 0.7f;
        w[bloom] += 0.8f;
    }
    if (anySlotFilled)
        w[memory] = 1.65f;                 // captured moments invite the MEMORY layer
    if (excluded >= 0 && excluded < numStrategies)
        w[(size_t) excluded] = 0.0f;

    float total = 0.0f;
    for (const float weight : w)
        total += weight;

    float x = random.nextFloat() * total;
    for (int i = 0; i < numStrategies; ++i)
    {
        x -= w[(size_t) i];
        if (x <= 0.0f)
            return i;
    }
    return 0;   // rounding left a positive remainder
}

void MarovaneAudioProcessor::makeRecipe (unsigned int seed, bool evolve)
{
    EngineRequests requests;
    requests.resetLevelTarget = true;
    makeAndPublishRecipe (seed, evolve, requests);
}

void MarovaneAudioProcessor::makeAndPublishRecipe (unsigned int seed, bool evolve, EngineRequests requests)
{
    analyseRecent();

    juce::Random random ((juce::int64) (uint32_t) seed);
    const float w = juce::jlimit (0.0f, 1.0f, wildAmount.load());
    const bool rhythmic = rhythmicSource.load();
    const float keyConf = keyConfidence.load();

    Recipe r;
    r.seed = (uint32_t) seed;
    r.count = w < 0.25f ? 1 : (w < 0.68f ? 2 : 3);

    bool primaryKept = false;
    if (evolve && random.nextFloat() < 0.72f)
    {
        r.primary = getKeptRecipe().primary;
        primaryKept = true;
    }
    if (! primaryKept)
        r.primary = chooseWeightedStrategy (random, -1);

    r.secondary = chooseWeightedStrategy (random, r.primary);
    do
        r.tertiary = chooseWeightedStrategy (random, r.primary);
    while (r.tertiary == r.secondary);

    const float flukeValue = random.nextFloat();

    if (r.primary == bloom || r.secondary == bloom)
        r.cloud = true;
    else
        r.cloud = random.nextFloat() < 0.26f * w + 0.14f;

    if (keyConf <= 0.3f)
        r.shimmer = false;                 // no key to shimmer in
    else if (r.primary == space || r.secondary == space)
        r.shimmer = true;
    else
        r.shimmer = random.nextFloat() < 0.2f * w + 0.09f;

    r.fluke = w > 0.35f && flukeValue < 0.05f;
    if (r.fluke)
    {
        if (keyConf > 0.3f)
            r.shimmer = true;
        r.cloud = true;
    }
    else if (rhythmic && w > 0.82f && r.count == 3)
    {
        r.count = 2;                       // a wild rhythmic source stays readable
    }

    r.sliceDiv = sliceDivisions[random.nextInt (5)];
    if (rhythmic && w > 0.82f)
        r.sliceDiv = juce::jmin (r.sliceDiv, 12);

    const int n = r.sliceDiv < 3 ? 2 : r.sliceDiv;
    r.rotation = random.nextInt (n - 1) + 1;

    const float m = rhythmic ? juce::jmin (w, 0.82f) : w;
    r.mix = 0.27f * m + 0.48f;
    r.feedback = 0.22f * m + 0.15f;
    if (w > 0.78f && rhythmic)
    {
        r.mix = juce::jmin (r.mix, 0.7f);
        r.feedback = juce::jmin (r.feedback, 0.3f);
    }
    r.intensity = 0.4f * m + 0.46f;

    // The playing recipe becomes the one UNDO returns to; the audio thread takes the new
    // one over, with every request, at its next block.
    requests.resetLevelTarget = true;
    publishRecipe (r, requests);
}
