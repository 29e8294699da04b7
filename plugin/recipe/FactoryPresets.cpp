// The twelve built-in starting points. Each installs a fixed recipe and wild amount and
// becomes the kept direction, so the next AGAIN evolves it.
#include "PluginProcessor.h"

namespace
{
constexpr int numFactoryPresets = 12;

const char* const factoryNames[numFactoryPresets] = {
    "Gentle Rearranger", "Ghost Groove",     "Broken Tape Memory", "Ambient Bloom",
    "Rhythmic Fracture", "Negative Space",   "Clouded Memory",     "Shimmer Drift",
    "Soft Patina",       "Spatial Echoes",   "Memory Mosaic",      "Controlled Chaos"
};

// Only the strategies and the wild amount are chosen per entry; every other field follows
// from the index, so each starting point is reproducible from these three short tables.
constexpr int prim[numFactoryPresets] = { 0, 1, 8, 2, 6, 7, 8, 5, 4, 5, 0, 6 };
constexpr int sec[numFactoryPresets] = { 1, 0, 4, 5, 0, 1, 2, 3, 3, 1, 8, 8 };
constexpr float ww[numFactoryPresets] = { 0.28f, 0.42f, 0.48f, 0.38f, 0.58f, 0.50f,
                                          0.55f, 0.46f, 0.34f, 0.40f, 0.62f, 0.78f };

MarovaneAudioProcessor::Recipe factoryRecipe (int index)
{
    const float w = ww[index];
    MarovaneAudioProcessor::Recipe r;
    r.seed = (uint32_t) (index * 7919 + 5308416);
    r.primary = prim[index];
    r.secondary = sec[index];
    r.tertiary = MarovaneAudioProcessor::space;
    r.count = index == 11 ? 3 : 2;
    r.mix = 0.16f * w + 0.54f;
    r.intensity = 0.28f * w + 0.48f;
    r.feedback = 0.16f * w + 0.14f;
    r.sliceDiv = index == 4 ? 8 : (index == 11 ? 12 : 6);
    r.rotation = index % (r.sliceDiv - 1) + 1;
    r.cloud = index == 3 || index == 6 || index == 11;
    r.shimmer = index == 7 || index == 9 || index == 11;
    r.fluke = false;
    return r;
}
} // namespace

juce::StringArray MarovaneAudioProcessor::getFactoryPresetNames() const
{
    return juce::StringArray (factoryNames, numFactoryPresets);
}

bool MarovaneAudioProcessor::loadFactoryPreset (int index)
{
    if (index < 0 || index >= numFactoryPresets)
        return false;

    const Recipe recipe = factoryRecipe (index);
    const juce::String name (factoryNames[index]);

    // The wild amount first, so the recipe's first block already plays with it.
    wildAmount.exchange (ww[index]);

    EngineRequests requests;
    requests.engage = true;
    publishRecipe (recipe, requests, [&]
    {
        presetName = name;
        keptRecipe = recipe;
        keptActive = true;
    });

    setStatus ("FACTORY STARTING POINT: " + name);
    return true;
}
