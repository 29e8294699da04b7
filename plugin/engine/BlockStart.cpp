// processBlock: the block starts (what the message side handed over taken over, the host
// tempo followed, the block's inputs copied), one engine renders it, the output history
// keeps it. The engines are FastEngine.h and LiteralEngine.h.
#include "PluginProcessor.h"
#include "FastEngine.h"
#include "LiteralEngine.h"

#include <cmath>

void MarovaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    takeOverFromMessageThread();
    followHostTempo();
    takeBlockInputs();

    auto& engine = *render;
    if (! engine.isPrepared())
        return;   // not prepared yet: the host's buffer passes untouched

    engine.silenceChannelsTheBlockLeaves (juce::jmin (2, buffer.getNumChannels()), buffer.getNumSamples());
    if (renderLiterally)
    {
        marovane::LiteralEngine (engine, engine.inputs).renderBlock (buffer);
        engine.invalidateZeroCrossingCaches();   // the fast readers' scans know nothing of this block
    }
    else
    {
        engine.renderBlock (buffer);
    }

    engine.publishMemoryPosition();
    engine.keepOutputHistory (buffer);
}

void MarovaneAudioProcessor::takeOverFromMessageThread()
{
    if (! handOver.tryLock())
        return;   // a writer is mid-change: play this block as before, take it over next block

    auto& state = *render;
    const auto requests = std::exchange (pendingRequests, PendingRequests {});
    if (requests.clearAll)
        state.forgetEverything();
    if (requests.resetLevelGain)
        state.levelGain = state.levelTarget = 1.0f;
    if (requests.resetLevelTarget)
        state.levelTarget = 1.0f;
    if (requests.startSwitchFade)
        state.startSwitchFade();

    if (recipePending.exchange (false))
    {
        currentRecipe = pendingRecipe;
        state.switchRecipe();
    }

    state.inputs.recipe = currentRecipe;
    state.inputs.engaged = engaged.load();
    handOver.unlock();
}

void MarovaneAudioProcessor::takeBlockInputs() noexcept
{
    auto& inputs = render->inputs;
    inputs.wild = juce::jlimit (0.0f, 1.0f, wildAmount.load (std::memory_order_relaxed));
    inputs.rhythmicSource = rhythmicSource.load (std::memory_order_relaxed);
    inputs.keyConfidence = keyConfidence.load (std::memory_order_relaxed);
    inputs.tempoBpm = render->tempoBpm.load (std::memory_order_relaxed);
}

void MarovaneAudioProcessor::followHostTempo()
{
    auto* host = getPlayHead();
    if (host == nullptr)
        return;

    const auto position = host->getPosition();
    if (! position.hasValue())
        return;

    const auto bpm = position->getBpm();
    if (! bpm.hasValue() || ! std::isfinite (*bpm))   // a host's NaN tempo keeps the last one
        return;

    const double clamped = juce::jlimit (40.0, 240.0, *bpm);
    render->tempoBpm.store (clamped, std::memory_order_relaxed);
    displayBpm.store (clamped, std::memory_order_relaxed);
}

//==============================================================================
// The fast engine one call at a time, for tests [audio thread stopped], over the state as
// it stands.

float MarovaneAudioProcessor::readMemory (int channel, int delay) const
{
    return render->readMemory (channel, delay);
}

int MarovaneAudioProcessor::nearestMemoryZeroCrossing (int channel, int targetDelay, int radius) const
{
    return render->nearestMemoryZeroCrossing (channel, targetDelay, radius);
}

float MarovaneAudioProcessor::readMemorySmooth (int channel, int delay, int voice, int fadeSamples)
{
    return render->readMemorySmooth (channel, delay, voice, fadeSamples);
}

float MarovaneAudioProcessor::applyStrategy (int strategy, float x, int channel, int sampleIndex)
{
    return render->applyStrategy (strategy, x, channel, sampleIndex);
}

void MarovaneAudioProcessor::snapshotOutput (const juce::AudioBuffer<float>& buffer)
{
    render->keepOutputHistory (buffer);
}

void MarovaneAudioProcessor::updateLevelTarget (float inLevel, float outLevel)
{
    render->updateLevelTarget (inLevel, outLevel);
}
