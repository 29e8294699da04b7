// Keeps the output near the loudness of the input: once per block the smoothed input and
// output levels move a make-up gain that the next block applies to the wet signal.
#include "FastEngine.h"

#include <cmath>

void marovane::FastEngine::matchLevels (double inputEnergy, double outputEnergy, int numChannels, int numSamples)
{
    const double n = juce::jmax (1, numChannels * numSamples);
    const auto rmsIn = (float) std::sqrt (inputEnergy / n);
    const auto rmsOut = (float) std::sqrt (outputEnergy / n);
    s.inputLevel = 0.96f * s.inputLevel + 0.04f * rmsIn;
    s.outputLevel = 0.96f * s.outputLevel + 0.04f * rmsOut;
    updateLevelTarget (s.inputLevel, s.outputLevel);
}

void marovane::FastEngine::updateLevelTarget (float in, float out)
{
    s.fastInputLevel = 0.88f * s.fastInputLevel + 0.12f * in;
    s.slowInputLevel = 0.992f * s.slowInputLevel + 0.008f * in;
    s.fastOutputLevel = 0.88f * s.fastOutputLevel + 0.12f * out;
    s.slowOutputLevel = 0.992f * s.slowOutputLevel + 0.008f * out;

    const float inL = 0.35f * s.fastInputLevel + 0.65f * s.slowInputLevel;
    const float outL = 0.35f * s.fastOutputLevel + 0.65f * s.slowOutputLevel;

    // Near silence on either side the ratio means nothing: the target holds.
    if (inL > 0.0008f && outL > 0.0008f)
    {
        float ratio = juce::jlimit (0.88f, 1.42f, inL / outL);
        // Gaps are meant to be heard: never make up more than 1.18 for NEGATIVE SPACE.
        if (inputs.recipe.primary == negativeSpace || inputs.recipe.secondary == negativeSpace)
            ratio = juce::jmin (ratio, 1.18f);
        s.levelTarget = 0.975f * s.levelTarget + 0.025f * ratio;
    }

    // The gain comes down faster than it goes up.
    const float r = s.levelGain > s.levelTarget ? 0.006f : 0.0025f;
    s.levelGain += (s.levelTarget - s.levelGain) * r;
}
