// The phrase memory's three readers. A read names a delay: the number of samples back
// from the newest one, so delay 0 is the input sample the render engine just wrote.
#include "PluginProcessor.h"
#include "SharedSamples.h"

#include <cmath>
#include <cstdlib>

using marovane::ringIndex;

float MarovaneAudioProcessor::memorySample (int channel, int delay) const
{
    const int length = phraseMemory.getNumSamples();
    return phraseMemory.getReadPointer (channel)[ringIndex (memoryWritePos - delay, length)];
}

float MarovaneAudioProcessor::readMemory (int channel, int delay) const
{
    const int length = phraseMemory.getNumSamples();
    if (length <= 0)
        return 0.0f;

    channel = juce::jlimit (0, phraseMemory.getNumChannels() - 1, channel);
    // 64-bit so that any delay a caller passes wraps instead of overflowing.
    const auto index = ((long long) memoryWritePos - (long long) delay) % length;
    return phraseMemory.getReadPointer (channel)[index < 0 ? index + length : index];
}

int MarovaneAudioProcessor::nearestMemoryZeroCrossing (int channel, int targetDelay, int radius) const
{
    int best = juce::jmax (1, targetDelay);
    const int lo = juce::jmax (2, targetDelay - radius);
    const int hi = targetDelay + radius;
    if (lo > hi)
        return best;

    float bestScore = 1000000000.0f;
    for (int d = lo; d <= hi; ++d)
    {
        const float a = readMemory (channel, d);
        const float b = readMemory (channel, d + 1);   // the sample just before it in time
        float score = std::abs (a) + std::abs (b);
        if ((a <= 0.0f && b >= 0.0f) || (a >= 0.0f && b <= 0.0f))
            score = score * 0.08f;                      // a sign change or a zero between the two

        if (score < bestScore)                          // ties keep the smaller delay
        {
            best = d;
            bestScore = score;
        }
    }
    return best;
}

/** Equal-power blend of two reads: x = 0 is all `from`, x = 1 all `to`. */
static float equalPowerBlend (float from, float to, float x)
{
    const float angle = x * juce::MathConstants<float>::pi / 2.0f;
    return from * std::cos (angle) + to * std::sin (angle);
}

float MarovaneAudioProcessor::readMemorySmooth (int channel, int delay, int voice, int fadeSamples)
{
    auto& r = readers[juce::jlimit (0, 7, voice)];

    int target = juce::jmax (2, delay);
    target = nearestMemoryZeroCrossing (channel, target, rate.zeroCrossingRadius);

    if (r.currentDelay < 2)   // first use: play the snapped delay at once
        r.fromDelay = r.targetDelay = r.currentDelay = target;

    int remaining = r.fadeRemaining;
    if (remaining <= 0)
    {
        // Moves of one or two samples are ignored so the reader never jitters.
        if (std::abs (target - r.targetDelay) < 3)
        {
            r.currentDelay = r.targetDelay;
            return readMemory (channel, r.targetDelay);
        }

        r.fromDelay = r.currentDelay;
        r.targetDelay = target;
        r.fadeLength = juce::jmax (16, fadeSamples);
        remaining = r.fadeLength;
    }
    // While a fade runs, new targets are ignored until it ends.

    const float x = 1.0f - (float) remaining / (float) r.fadeLength;
    const float result = equalPowerBlend (readMemory (channel, r.fromDelay), readMemory (channel, r.targetDelay), x);

    r.fadeRemaining = remaining - 1;
    if (remaining <= 1)
        r.currentDelay = r.targetDelay;
    return result;
}
