#pragma once

// The one door through which tests and benchmarks reach the processor's private state: to
// arrange a situation the operations cannot reach in a few blocks (a memory filled with a
// known signal, a follower at a chosen level, an analysis result) and to inspect what the
// engine keeps (rings, positions, smoothers, readers). Recipes, the engaged flag and the
// kept direction are not here: tests change them through the operations and the hand-over
// vocabulary, as the product does. Nothing in the plug-in includes this file.

#include "FastEngine.h"
#include "LiteralEngine.h"

/** Over a processor, or over a const one to inspect only. */
template <typename Processor>
class ProcessorProbeOf
{
public:
    using Recipe = MarovaneAudioProcessor::Recipe;

    explicit ProcessorProbeOf (Processor& processor) noexcept : p (processor) {}

    // Rings and where the engine is in them
    auto& phraseMemory() const noexcept { return p.render->phraseMemory; }
    auto& feedbackBuffer() const noexcept { return p.render->feedbackBuffer; }
    auto& outputHistory() const noexcept { return p.render->outputHistory; }
    auto& memoryWritePos() const noexcept { return p.render->memoryWritePos; }
    auto& feedbackWritePos() const noexcept { return p.render->feedbackWritePos; }
    auto& outputHistoryWritePos() const noexcept { return p.render->outputHistoryWritePos; }
    auto& feedbackWritten() const noexcept { return p.render->feedbackWritten; }
    auto& beatPhase() const noexcept { return p.render->beatPhase; }
    auto& barPhase() const noexcept { return p.render->barPhase; }
    auto& tempoBpm() const noexcept { return p.render->tempoBpm; }
    auto& sampleRate() const noexcept { return p.render->inputs.sampleRate; }

    // The hand-over group. Tests change recipes and the engaged flag through the operations
    // and the vocabulary, as the product does; the members only the message side uses
    // (preset name, kept direction) are set here through the vocabulary's update.

    /** A consistent copy of the hand-over group, taken under its guard. */
    struct HandOverGroup
    {
        Recipe current, previous, kept, pending;
        MarovaneAudioProcessor::PendingRequests requests;
        bool recipePending = false, keptActive = false;
        juce::String presetName;
    };

    HandOverGroup handOverGroup() const
    {
        HandOverGuard::ScopedLock lock (p.handOver);
        return { p.currentRecipe, p.previousRecipe, p.keptRecipe, p.pendingRecipe, p.pendingRequests,
                 p.recipePending.load(), p.keptActive, p.presetName };
    }

    /** The guard itself, for a test that holds it as a writer caught mid-change would. */
    HandOverGuard& handOverGuard() const noexcept { return p.handOver; }

    void setPresetName (const juce::String& name) const
    {
        p.updateMessageSide ([&] { p.presetName = name; });
    }

    /** The kept direction as KEEP, a preset load or a restore leaves it. */
    void setKeptDirection (const Recipe& kept, bool active) const
    {
        p.updateMessageSide ([&]
        {
            p.keptRecipe = kept;
            p.keptActive = active;
        });
    }

    // Listening analysis and key hold
    auto& recentRms() const noexcept { return p.recentRms; }
    auto& recentPeak() const noexcept { return p.recentPeak; }
    auto& onsetDensity() const noexcept { return p.onsetDensity; }
    auto& relativeFlux() const noexcept { return p.relativeFlux; }
    auto& stereoWidth() const noexcept { return p.stereoWidth; }
    auto& fluxLevel() const noexcept { return p.fluxLevel; }
    auto& repetition() const noexcept { return p.repetition; }
    auto& sparseness() const noexcept { return p.sparseness; }
    auto& keyConfidence() const noexcept { return p.keyConfidence; }
    auto& keyRoot() const noexcept { return p.keyRoot; }
    auto& keyMinor() const noexcept { return p.keyMinor; }
    auto& rhythmicSource() const noexcept { return p.rhythmicSource; }
    auto& sustainedSource() const noexcept { return p.sustainedSource; }
    auto& heldKeyConfidence() const noexcept { return p.heldKeyConfidence; }
    auto& heldKeyRoot() const noexcept { return p.heldKeyRoot; }
    auto& heldKeyMinor() const noexcept { return p.heldKeyMinor; }
    auto& candidateKeyRoot() const noexcept { return p.candidateKeyRoot; }
    auto& candidateStreak() const noexcept { return p.candidateStreak; }

    // Memory slots, under slotLock
    auto& slotLock() const noexcept { return p.slotLock; }
    auto& slots() const noexcept { return p.slots; }

    // Level matching
    auto& inputLevel() const noexcept { return p.render->inputLevel; }
    auto& outputLevel() const noexcept { return p.render->outputLevel; }
    auto& levelGain() const noexcept { return p.render->levelGain; }
    auto& levelTarget() const noexcept { return p.render->levelTarget; }
    auto& fastInputLevel() const noexcept { return p.render->fastInputLevel; }
    auto& slowInputLevel() const noexcept { return p.render->slowInputLevel; }
    auto& fastOutputLevel() const noexcept { return p.render->fastOutputLevel; }
    auto& slowOutputLevel() const noexcept { return p.render->slowOutputLevel; }

    // The audio thread's render state
    auto& switchFadeLength() const noexcept { return p.render->rate.switchFadeLength; }
    auto& switchFadeRemaining() const noexcept { return p.render->switchFadeRemaining; }
    auto& slewState() const noexcept { return p.render->slewState; }
    auto& memoryTone() const noexcept { return p.render->memoryTone; }
    auto& gapGain() const noexcept { return p.render->gapGain; }
    auto& cloudTone() const noexcept { return p.render->cloudTone; }
    auto& shimmerTone() const noexcept { return p.render->shimmerTone; }
    auto& outputSmooth() const noexcept { return p.render->outputSmooth; }
    auto& switchFrom() const noexcept { return p.render->switchFrom; }
    auto& ageEnvelope() const noexcept { return p.render->ageEnvelope; }
    auto& sliceState() const noexcept { return p.render->sliceState; }
    auto& wetSmooth() const noexcept { return p.render->wetSmooth; }
    auto& ageTone() const noexcept { return p.render->ageTone; }
    auto& readers() const noexcept { return p.render->readers; }
    auto& blockRecipe() const noexcept { return p.render->inputs.recipe; }
    /** Copies the message side's values into the block's inputs, as a block start does. */
    void takeBlockInputs() const noexcept { p.takeBlockInputs(); }
    auto& block() const noexcept { return p.render->block; }

    /** The literal engine over the render state as it stands, for one call at a time. */
    marovane::LiteralEngine literalEngine() const noexcept { return { *p.render, p.render->inputs }; }

    /** Render with the literal engine (engine/LiteralEngine.h) from the next block on. */
    void renderLiterally (bool literally) const noexcept { p.renderLiterally = literally; }

    // The fast engine's scratch
    static constexpr float noCandidateScore = marovane::RenderScratch::ZeroCrossingCache::noCandidateScore;

    /** Eight lanes where the CPU has AVX2 (the default there), or four. */
    void scanInEightLanes (bool eightLanes) const noexcept { p.render->scratch.scanInEightLanes = eightLanes; }

private:
    Processor& p;
};

using ProcessorProbe = ProcessorProbeOf<MarovaneAudioProcessor>;

/** The probe of one processor: `inside (p).levelGain()`. */
inline auto inside (MarovaneAudioProcessor& processor) noexcept { return ProcessorProbeOf<MarovaneAudioProcessor> (processor); }
inline auto inside (const MarovaneAudioProcessor& processor) noexcept { return ProcessorProbeOf<const MarovaneAudioProcessor> (processor); }
