#pragma once

#include "RenderState.h"

namespace marovane
{
/**
    The render engine written the way the algorithm reads, sample by sample and step by
    step: every reader scans its whole zero-crossing window on every call, every position
    is divided out afresh, every curve is the library's own call. It shares the processor's
    state with the fast engine and nothing else: no formula, no reader, no table.

    Why a second engine: the fast one reaches its speed through chunks, reads made ahead,
    stage passes, remembered scans and vector lanes, and each of those could quietly change
    a result. Two independent implementations that must agree to the bit over whole renders
    catch a fault in either; a formula written once and shared would be proved by nothing.
    The processor renders a block with it when `renderLiterally` is set (the tests and the
    benchmarks do); a listener never hears it.

    Constructed per block, on the stack, over the processor's render state and the block's
    inputs, copied at block start after the hand-over and the tempo update: the block
    values are fixed then. [audio]
*/
class LiteralEngine
{
public:
    using Processor = MarovaneAudioProcessor;
    using RenderState = Processor::RenderState;

    LiteralEngine (RenderState& state, const BlockInputs& blockInputs) noexcept;

    /** Every sample of the block through the chain, the voices, the feedback line, the
        saturator and the output stage, then the block's level measurement. */
    void renderBlock (juce::AudioBuffer<float>& buffer);

    // The phrase memory's readers.
    float readMemory (int channel, long long delay) const noexcept;
    int nearestMemoryZeroCrossing (int channel, int targetDelay, int radius) const noexcept;
    float readMemorySmooth (int channel, int delay, int voice, int fadeSamples) noexcept;

    /** One strategy on one sample of one channel; sampleIndex is the index in the block. */
    float applyStrategy (int strategy, float x, int channel, int sampleIndex) noexcept;

    /** The make-up gain's target and the gain, from the two smoothed block levels. */
    void updateLevelTarget (float inLevel, float outLevel) noexcept;

    int beatSamples() const noexcept { return beat; }
    int barSamples() const noexcept { return bar; }
    int sliceSamples() const noexcept { return slice; }

private:
    RenderState& s;
    const BlockInputs& inputs;
    int beat = 64, bar = 256, slice = 32;
    float wild = 0.0f;        // w: the mixing weights use it
    float voiceWild = 0.0f;   // W: the strategies use it

    // The nine strategies, named as their fast twins (engine/Strategies.h) so the two read
    // side by side; BLOOM and SPACE read their taps and mix them in one call here.
    float rearrangeSlices (int channel, int c) noexcept;
    float ghostTaps (float x, int channel, int c) noexcept;
    float bloomOf (float x, int channel) const noexcept;
    float driftSweep (float x, int channel, int sampleIndex) const noexcept;
    float ageTape (float x, int c) noexcept;
    float spaceOf (float x, int channel) const noexcept;
    float fractureFragments (float x, int channel) const noexcept;
    float negativeSpaceGate (float x, int c) noexcept;
    float memoryLayer (float x, int channel, int c) noexcept;

    void measureLevels (double inputEnergy, double outputEnergy, int numChannels, int numSamples) noexcept;
};
} // namespace marovane
