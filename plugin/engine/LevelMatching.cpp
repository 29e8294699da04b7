// Keeps the output near the loudness of the input: once per block the smoothed input and
// output levels move a make-up gain that the next block applies to the wet signal.
#include "FastEngine.h"

#include <cmath>

void marovane::FastEngine::matchLevels (double inputEnergy, double outputEnergy, int numChannels, int numSamples)
{
    const double n = juce::jmax (1, numChannels * numSamples);
    const auto rmsIn = (float) std::sqrt (inputEnergy / n);
    const auto rmsOut = (float) std::sqrt (outputEnergy / n);
    inputLevel = 0.96f * inputLevel + 0.04f * rmsIn;
    outputLevel = 0.96f * outputLevel + 0.04f * rmsOut;
    updateLevelTarget (inputLevel, outputLevel);
}

void marovane::FastEngine::updateLevelTarget (float in, float out)
{
    fastInputLevel = 0.88f * fastInputLevel + 0.12f * in;
    slowInputLevel = 0.992f * slowInputLevel + 0.008f * in;
    fastOutputLevel = 0.88f * fastOutputLevel + 0.12f * out;
    slowOutputLevel = 0.992f * slowOutputLevel + 0.008f * out;

    const float inL = 0.35f * fastInputLevel + 0.65f * slowInputLevel;
    const float outL = 0.35f * fastOutputLevel + 0.65f * slowOutputLevel;

    // Near silence on either side the ratio means nothing: the target holds.
    if (inL > 0.0008f && outL > 0.0008f)
    {
        float ratio = juce::jlimit (0.88f, 1.42f, inL / outL);
        // Gaps are meant to be heard: never make up more than 1.18 for NEGATIVE SPACE.
        if (inputs.recipe.primary == negativeSpace || inputs.recipe.secondary == negativeSpace)
            ratio = juce::jmin (ratio, 1.18f);
        levelTarget = 0.975f * levelTarget + 0.025f * ratio;
    }

    // The gain comes down faster than it goes up.
    const float r = levelGain > levelTarget ? 0.006f : 0.0025f;
    levelGain += (levelTarget - levelGain) * r;
}
