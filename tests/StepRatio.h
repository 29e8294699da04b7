#pragma once
// How loud a recipe change is, measured as a listener hears a click: the largest
// sample-to-sample step of the output in the 20 ms after the change, divided by the largest
// step of the second before it. A crossfaded switch stays near the music's own steps; a
// change that jumps shows a step many times larger. A second before without any step fails
// the test that asked.
#include "PluginProcessor.h"
#include "ProcessorTestHelpers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace stepratio
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** Input of (frame, channel) at 48 kHz. */
using Input = std::function<float (long long, int)>;

/** A kick on every beat at 120 bpm (a sine falling from 150 to 50 Hz) over an A minor chord. */
inline float kickAndChord (long long n, int channel)
{
    const long long beat = (long long) (rate / 2.0);
    const double t = (double) (n % beat) / rate;
    const double kickPhase = twoPi * (50.0 * t + 100.0 * (1.0 - std::exp (-t * 30.0)) / 30.0);
    const double kick = 0.6 * std::exp (-t * 12.0) * std::sin (kickPhase);
    double chord = 0.0;
    for (const double hz : { 220.0, 261.63, 329.63 })
        chord += 0.07 * std::sin (twoPi * (hz + 0.3 * channel) * (double) n / rate);
    return (float) (kick + chord);
}

/** A plucked tone every half second over a quiet pad: softer onsets than the kick. */
inline float plucksOverPad (long long n, int channel)
{
    return marovane::test::musicLike ((int) n, channel, rate);
}

/** The four ways a recipe that played before can come back. */
enum class Action
{
    makeItHappen,   // handed over as MAKE IT HAPPEN hands its recipe over: the crossfaded switch
    undo,
    recall,
    restore
};

inline const char* nameOf (Action a)
{
    switch (a)
    {
        case Action::makeItHappen: return "MAKE IT HAPPEN";
        case Action::undo:         return "UNDO";
        case Action::recall:       return "recall";
        case Action::restore:      return "restore";
    }
    return "";
}

/** Plays 48 kHz input through the processor block by block and keeps every output frame. */
struct Player
{
    Player (MarovaneAudioProcessor& processor, const Input& signal) : p (processor), input (signal) {}

    MarovaneAudioProcessor& p;
    const Input& input;
    long long position = 0;
    std::vector<float> left, right;

    void play (double seconds)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const long long end = position + (long long) (seconds * rate);
        while (position < end)
        {
            const int n = (int) std::min<long long> (blockSize, end - position);
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, input (position + i, ch));
            p.processBlock (buffer, midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
            position += n;
        }
    }

    /** The largest step between neighbouring frames in [from, to), either channel. */
    float largestStep (size_t from, size_t to) const
    {
        float largest = 0.0f;
        for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
            largest = std::max ({ largest, std::abs (left[i] - left[i - 1]), std::abs (right[i] - right[i - 1]) });
        return largest;
    }
};

/** Recipe A plays, then recipe B for two seconds, then `action` brings A back. Both are drawn
    from their seeds by MAKE IT HAPPEN. Returns the step ratio of the change. */
inline float stepRatio (Action action, uint32_t seedA, uint32_t seedB, const Input& input)
{
    MarovaneAudioProcessor p;
    p.prepareToPlay (rate, blockSize);
    Player player (p, input);
    player.play (1.0);

    p.triggerWithSeed (seedA);
    player.play (2.0);
    const auto recipeA = p.getCurrentRecipe();
    p.captureSlot (0);
    juce::MemoryBlock stateA;
    p.getStateInformation (stateA);

    p.triggerWithSeed (seedB);
    player.play (2.0);

    switch (action)
    {
        case Action::makeItHappen:
        {
            MarovaneAudioProcessor::EngineRequests freshStart;
            freshStart.resetLevelGain = freshStart.resetLevelTarget = freshStart.engage = true;
            p.publishRecipe (recipeA, freshStart);
            break;
        }
        case Action::undo:    p.undo(); break;
        case Action::recall:  p.recallSlot (0); break;
        case Action::restore: p.setStateInformation (stateA.getData(), (int) stateA.getSize()); break;
    }

    const size_t changeAt = player.left.size();
    player.play (0.02);
    const float before = player.largestStep (changeAt - (size_t) rate, changeAt);
    const float after = player.largestStep (changeAt, player.left.size());
    if (before > 0.0f)
        return after / before;

    // Without steps before the change there is nothing to compare with: a failure, never a
    // ratio that any bound would let through.
    ADD_FAILURE() << "the second before the " << nameOf (action) << " has no steps: the ratio measures nothing";
    return std::numeric_limits<float>::quiet_NaN();
}
} // namespace stepratio
