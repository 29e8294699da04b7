// The output stage, over a chunk the chain has made: the wet signal saturated, blended
// with what the last recipe left behind after a switch, smoothed, shaped by a tanh curve
// and limited. The curves never feed back into the chain, so their libm calls run back to
// back over the chunk instead of waiting on the chain sample by sample.
#include "FastEngine.h"
#include "MemoryReaders.h"
#include "RunOfTanh.h"

#include <cmath>

/** The wet sample, or during the 120 ms after a recipe switch an equal-power blend from
    the output the old recipe left behind. */
inline float marovane::FastEngine::blendSwitch (int c, float wet) const noexcept
{
    if (switchFadeRemaining <= 0)
        return wet;
    const auto& gains = scratch.fades.recipeSwitch;
    if (gains.length() == rate.switchFadeLength && switchFadeRemaining <= rate.switchFadeLength)
        return wet * gains.inGain (switchFadeRemaining) + switchFrom[c] * gains.outGain (switchFadeRemaining);

    const float t = 1.0f - (float) switchFadeRemaining / (float) juce::jmax (1, rate.switchFadeLength);
    return equalPowerBlend (switchFrom[c], wet, t);
}

void marovane::FastEngine::saturateChunk (int numChannels, int frames, const ChainSettings& settings)
{
    for (int c = 0; c < numChannels; ++c)
    {
        float* wet = scratch.chunk.wet[c];
        for (int j = 0; j < frames; ++j)
            wet[j] *= settings.drive;
        marovane::tanhInPlace (wet, frames);
        for (int j = 0; j < frames; ++j)
            wet[j] = settings.wetGain * (wet[j] / settings.driveNorm);
    }
}

double marovane::FastEngine::shapeOutput (float* const* samples, int numChannels, int start, int frames,
                                            const ChainSettings& settings, double outputEnergy)
{
    // The output smoother, then its tanh curve (kept apart so the libm calls run back to
    // back), then the level that keeps 1.0 near 1.0 and the hard limit.
    // The smoothers are held in locals for the chunk: as members they would go through
    // memory on every sample, the stores to the chunk being floats that might alias them.
    auto& chunk = scratch.chunk;
    float smooth[2] = { outputSmooth[0], outputSmooth[1] };
    for (int j = 0; j < frames; ++j)
    {
        #pragma GCC unroll 2
        for (int c = 0; c < 2; ++c)
        {
            if (c >= numChannels)
                break;
            const float out = inputs.engaged ? blendSwitch (c, chunk.wet[c][j]) : chunk.dry[c][j];
            smooth[c] += (juce::jlimit (-1.0f, 1.0f, out) - smooth[c]) * settings.outputK;
            chunk.wet[c][j] = 0.84f * smooth[c];
        }
        if (switchFadeRemaining > 0)
            --switchFadeRemaining;
    }
    std::copy (smooth, smooth + 2, outputSmooth);

    // The level and the limit channel by channel, in vector lanes; the energy after, summed
    // in frame order as one by one (a running double total: its order is its result).
    for (int c = 0; c < numChannels; ++c)
    {
        float* out = chunk.wet[c];
        marovane::tanhInPlace (out, frames);
        for (int j = 0; j < frames; ++j)
            out[j] = juce::jlimit (-0.9f, 0.9f, out[j] / 0.6858091f);   // divisor: tanh (0.84)
        std::copy (out, out + frames, samples[c] + start);
    }

    for (int j = 0; j < frames; ++j)
        for (int c = 0; c < numChannels; ++c)
            outputEnergy += chunk.wet[c][j] * chunk.wet[c][j];
    return outputEnergy;
}
