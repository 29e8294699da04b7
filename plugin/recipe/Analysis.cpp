// Listening analysis: before each new recipe, listen back over the phrase memory and
// describe it (level and texture of the last four seconds, how much the last beat repeats
// the one before, a key estimate held steady against flicker). Runs on the message thread
// while the audio thread keeps writing the memory, so every read is a relaxed atomic load
// and each pass takes the write position once, at its start.
#include "PluginProcessor.h"
#include "engine/FastEngine.h"
#include "engine/RingFill.h"
#include "engine/SharedSamples.h"

#include <cmath>

namespace
{
/** A read-only look at the phrase memory, taken at the start of one pass. */
struct MemoryView
{
    const float* left = nullptr;
    const float* right = nullptr;
    int length = 0;
    int writePos = 0;      // the index the audio thread writes next
    int written = 0;       // frames written since the last clear: the rest was forgotten
    bool silent = false;   // a clear is pending: what the ring holds is already forgotten

    float leftAt (int position) const { return at (left, position); }
    float rightAt (int position) const { return at (right, position); }

    float at (const float* channel, int position) const
    {
        const int index = marovane::ringIndex (position, length);
        if (silent || marovane::isForgotten (index, written, length))
            return 0.0f;
        return marovane::loadShared (channel + index);
    }
};

/** The memory as the audio thread last published it: `writePos` and `written` are the
    published position and count, loaded in that order. */
MemoryView viewMemory (const juce::AudioBuffer<float>& memory, int writePos, int written, bool silent)
{
    MemoryView view;
    view.length = memory.getNumSamples();
    if (view.length < 1 || memory.getNumChannels() < 1)
    {
        view.length = 0;
        return view;
    }

    view.left = memory.getReadPointer (0);
    view.right = memory.getReadPointer (memory.getNumChannels() > 1 ? 1 : 0);
    view.writePos = marovane::ringIndex (writePos, view.length);
    view.written = written;
    view.silent = silent;
    return view;
}

/** An integer quotient that counts as 1 whenever it falls below 2. */
int quotientAtLeastOne (int numerator, int denominator)
{
    const int q = numerator / denominator;
    return q < 2 ? 1 : q;
}

float clamp01 (float v) { return juce::jlimit (0.0f, 1.0f, v); }
} // namespace

void MarovaneAudioProcessor::analyseRecent()
{
    const bool silent = isClearPending();
    // The position first: the count taken after it is never older than it.
    const int publishedPos = render->publishedMemoryWritePos.load (std::memory_order_acquire);
    const int publishedCount = render->publishedMemoryWritten.load (std::memory_order_acquire);
    const MemoryView ring = viewMemory (render->phraseMemory, publishedPos, publishedCount, silent);
    const int n = ring.length;
    if (n < 1)
        return;   // nothing recorded yet: every result, the key included, stays as it was

    const double sr = sampleRate;

    //==========================================================================
    // Level and texture over the last four seconds, by a fixed decimation step.
    {
        const int span = juce::jmin ((int) (4.0 * sr), n);
        const int step = quotientAtLeastOne (span, 4096);
        const int points = (span - 1) / step + 1;
        const int start = ring.writePos - span;

        auto midAt = [&] (int i, float& l, float& r)
        {
            const int p = start + i * step;
            l = ring.leftAt (p);
            r = ring.rightAt (p);
            return (l + r) * 0.5f;
        };

        // The slow envelope starts at the pass's mean magnitude: started near zero it
        // would sit far below any real signal for the first few hundred points, and every
        // one of them would look like an onset.
        float slow = 0.001f;
        if (points >= 1)
        {
            double magnitudes = 0.0;
            for (int i = 0; i < points; ++i)
            {
                float l, r;
                magnitudes += std::abs (midAt (i, l, r));
            }
            slow = juce::jmax (0.001f, (float) (magnitudes / points));
        }

        float fast = 0.0f, previousMid = 0.0f, peak = 0.0f;
        int holdOff = 0, onsets = 0;
        double squares = 0.0, magnitudes = 0.0, changes = 0.0, differences = 0.0;
        const int onsetHoldOff = quotientAtLeastOne (12, step);

        for (int i = 0; i < points; ++i)
        {
            float l, r;
            const float m = midAt (i, l, r);
            const float a = std::abs (m);

            slow += 0.004f * (a - slow);
            const float attack = a > fast ? 0.3f : 0.035f;
            fast += attack * (a - fast);

            const float change = std::abs (m - previousMid);
            previousMid = m;

            if (holdOff > 0)
                --holdOff;
            if (holdOff == 0)
            {
                const float ratio = juce::jmax (1.0f, fast / juce::jmax (slow, 0.0001f));
                const float g = juce::jlimit (0.32f, 0.82f, 0.68f - 0.075f * std::log2 (ratio));
                if (fast > (2.0f + 2.25f * g) * slow && change > 0.018f + 0.035f * g)
                {
                    ++onsets;
                    holdOff = onsetHoldOff;
                }
            }

            squares += m * m;
            magnitudes += a;
            changes += change;
            differences += std::abs (l - r);
            peak = juce::jmax (peak, a);
        }

        recentRms = (float) std::sqrt (squares / (points < 2 ? 1 : points));
        recentPeak = peak;
        relativeFlux = clamp01 (0.35f * (float) (changes / (magnitudes + 0.000001)));
        stereoWidth = clamp01 ((float) (differences / (2.0 * magnitudes + 0.000001)));
        fluxLevel = clamp01 ((float) ((changes / (points + 1)) / 0.08));
        onsetDensity = clamp01 ((float) ((double) onsets / quotientAtLeastOne (points, 40)));

        const bool rhythmic = (onsetDensity > 0.3f && fluxLevel > 0.18f)
                           || (onsetDensity > 0.22f && relativeFlux > 0.72f);
        rhythmicSource.store (rhythmic);
        sustainedSource = recentRms > 0.025f && fluxLevel < 0.32f && onsetDensity < 0.14f;
        sparseness = clamp01 ((float) (1.0 - 2.2 * (double) recentRms / ((double) recentPeak + 0.0001)));
    }

    //==========================================================================
    // Repetition: how closely the last beat (left channel) follows the beat before it.
    {
        const int beat = juce::jmax ((int) (sr * 60.0 / render->tempoBpm.load (std::memory_order_relaxed)), 64);
        const int step = quotientAtLeastOne (beat, 256);
        const int written = ring.writePos;

        double olderSquares = 0.0, newerSquares = 0.0, products = 0.0;
        for (int k = 0; k * step < beat; ++k)
        {
            const float older = ring.leftAt (written - 2 * beat + k * step);
            const float newer = ring.leftAt (written - beat + k * step);
            olderSquares += older * older;
            newerSquares += newer * newer;
            products += older * newer;
        }

        const double correlation = products / (std::sqrt (newerSquares * olderSquares) + 0.00000001);
        repetition = clamp01 ((float) ((correlation + 1.0) * 0.5));
    }

    analyseKey();
}

void MarovaneAudioProcessor::analyseKey()
{
    // The position first: the count taken after it is never older than it.
    const int publishedPos = render->publishedMemoryWritePos.load (std::memory_order_acquire);
    const int publishedCount = render->publishedMemoryWritten.load (std::memory_order_acquire);
    const MemoryView ring = viewMemory (render->phraseMemory, publishedPos, publishedCount, isClearPending());
    const int n = ring.length;
    const double sr = sampleRate;

    //==========================================================================
    // Pitch-class histogram from the periods between upward zero crossings of the left
    // channel over the last six seconds, in whole decimated steps.
    float bins[12] {};
    const int span = juce::jmin ((int) (6.0 * sr), n - 2);
    const int step = quotientAtLeastOne (span, 12000);

    if (n >= 1 && span - step >= 1)
    {
        const double decimatedRate = sr / step;
        float previous = ring.leftAt (ring.writePos - span);
        int lastCrossing = -1;

        for (int f = span - step; f > 0; f -= step)
        {
            const float current = ring.leftAt (ring.writePos - f);
            if (previous <= 0.0f && current > 0.0f)
            {
                if (lastCrossing >= 0)
                {
                    const int period = quotientAtLeastOne (lastCrossing - f, step);
                    const double frequency = decimatedRate / period;
                    if (frequency > 55.0 && frequency < 1400.0)
                    {
                        const int note = (int) std::round (12.0 * std::log2 (frequency / 440.0) + 69.0);
                        bins[note % 12] += current + 0.02f;
                    }
                }
                lastCrossing = f;
            }
            previous = current;
        }
    }

    float best = 0.0f, second = 0.0f, total = 0.0f;
    int root = 0;
    for (int i = 0; i < 12; ++i)
    {
        total += bins[i];
        if (bins[i] > best)
        {
            second = best;
            best = bins[i];
            root = i;
        }
        else if (bins[i] > second)
        {
            second = bins[i];
        }
    }

    const float rawConfidence = total > 0.001f ? clamp01 ((best - second) / (best + 0.0001f) * 1.6f) : 0.0f;
    const bool rawMinor = bins[(root + 3) % 12] >= bins[(root + 4) % 12];

    keyRoot = root;
    keyMinor = rawMinor;
    keyConfidence.store (rawConfidence);

    //==========================================================================
    // Key hold: a new key must win three confident analyses in a row before it is shown.
    auto adoptRaw = [&]
    {
        heldKeyRoot = root;
        heldKeyMinor = rawMinor;
        heldKeyConfidence = rawConfidence;
    };
    auto publishHeld = [&]
    {
        keyRoot = heldKeyRoot;
        keyMinor = heldKeyMinor;
        keyConfidence.store (heldKeyConfidence);
    };
    auto smoothHeldConfidence = [&] { heldKeyConfidence = 0.85f * heldKeyConfidence + 0.15f * rawConfidence; };

    if (rawConfidence < 0.16f)
    {
        candidateStreak = juce::jmax (candidateStreak - 1, 0);
        if (heldKeyRoot >= 0)
            publishHeld();
        return;
    }

    const bool noKeyHeld = heldKeyRoot < 0;
    if (root == candidateKeyRoot && rawMinor == candidateKeyMinor)
    {
        const int streakBefore = candidateStreak++;
        if (streakBefore > 1 || noKeyHeld)
        {
            adoptRaw();
        }
        else
        {
            smoothHeldConfidence();
        }
    }
    else
    {
        candidateKeyRoot = root;
        candidateKeyMinor = rawMinor;
        candidateStreak = 1;
        if (noKeyHeld)
            adoptRaw();
        else
            smoothHeldConfidence();
    }
    publishHeld();
}
