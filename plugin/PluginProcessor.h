#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/HandOverGuard.h"

namespace marovane { class FastEngine; class LiteralEngine; }
template <typename> class ProcessorProbeOf;

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

//==============================================================================
/**
    The Marovane processor: it owns every piece of state of the plug-in.

    Threads (each member function and shared member below names its thread):
    - [audio]   the host's audio thread: processBlock and the engine it runs.
                It takes no lock, allocates nothing and never touches files.
    - [message] the message thread: the editor and every user action.
    - [host]    any thread of the host's choosing: state save and restore.
    - [any]     safe from every thread.

    How message-side changes reach the audio thread: everything the audio thread must
    see whole (the recipes, the pending recipe and the reset requests) lives in the
    "hand-over" group below, guarded by `handOver`, and is changed only through the
    hand-over vocabulary (publish, replace, clear, update). Writers on the message or
    host side hold the guard for a few copies only; the audio thread tries it once at the
    start of each block and, if it gets it, takes everything over in one go. If a writer
    happens to hold it at that instant, the audio thread simply plays the block with
    what it already has and takes the change over one block later. The audio thread
    therefore never waits, never sees a half-written recipe and never sees a half-done
    reset.

    Member functions are defined by subsystem:
      engine/       block start (BlockStart.cpp); the render state and the two engines that
                    render a block over it, each a class of its own (FastEngine, LiteralEngine)
      recipe/       recipe names, listening analysis, generator, actions, factory points
      slots/        memory slots, WAV export, clear and reset
      persistence/  recipe document, user preset library, plug-in state
*/
class MarovaneAudioProcessor : public juce::AudioProcessor
{
public:
    //==============================================================================
    // Records

    /** One musical accident. Always copied whole; a default recipe is the reset recipe. */
    struct Recipe
    {
        uint32_t seed = 1;       // 1 in keptRecipe means "nothing kept"
        int primary = 0;
        int secondary = 1;
        int tertiary = 2;
        int count = 2;
        float mix = 0.65f;
        float intensity = 0.65f;
        float feedback = 0.3f;
        int sliceDiv = 8;
        int rotation = 1;
        bool cloud = false;
        bool shimmer = false;
        bool fluke = false;

        bool operator== (const Recipe&) const = default;
    };

    /** The nine strategy names, indexed by a recipe's strategy fields. */
    static const char* const NAMES[9];

    static constexpr int numStrategies = 9;
    enum Strategy { rearrange = 0, ghost, bloom, drift, age, space, fracture, negativeSpace, memory };

    /** One memory slot A-D. */
    struct Slot
    {
        juce::AudioBuffer<float> audio;
        Recipe recipe;
        bool filled = false;
    };

    /** A smoothed memory reader: glides between delays without clicks. */
    struct SmoothReader
    {
        int currentDelay = 1;   // below 2 marks a reader never used
        int targetDelay = 1;
        int fromDelay = 1;
        int fadeRemaining = 0;  // 0 or less: no fade running
        int fadeLength = 1;
    };

    /** REARRANGE's slice switching, one per channel. */
    struct SliceState
    {
        int currentSlice = -1;
        int previousSlice = -1;
        int seenRotation = -1;
        int fadeRemaining = 0;
        int fadeLength = 1;
    };

    /** What a publish may ask beside its switch, in the same guarded step. A clear is asked
        through requestClear, a fade alone through replaceCurrentRecipe. */
    struct EngineRequests
    {
        bool resetLevelGain = false;    // MAKE IT HAPPEN / AGAIN: levelGain back to 1
        bool resetLevelTarget = false;  // a new recipe was generated: levelTarget back to 1
        bool engage = false;            // set `engaged` together with the recipe it belongs to
    };

    //==============================================================================
    MarovaneAudioProcessor();
    ~MarovaneAudioProcessor() override;

    // Host-facing overrides
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override; // [host, processing stopped]
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;          // [audio]
    using AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;                                 // [message]
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Marovane"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 12.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;                     // [host]
    void setStateInformation (const void* data, int sizeInBytes) override;               // [host]

    /** The window size the user chose, in percent of the 960 x 640 layout (one of
        marovane::windowscale::offeredPercents); saved with the host state [any]. */
    int getWindowScalePercent() const noexcept { return windowScalePercent.load(); }
    /** Keeps a window size the window offers; refuses any other (false, nothing changed)
        [message / host]. */
    bool setWindowScalePercent (int percent) noexcept;

    //==============================================================================
    // The phrase memory's readers and the transform voice, one call at a time [tests only,
    // with the audio thread stopped]. They clamp the channel and voice and read at the
    // memory's write position as it stands, through the fast engine.
    float readMemory (int channel, int delay) const;
    int nearestMemoryZeroCrossing (int channel, int targetDelay, int radius) const;
    float readMemorySmooth (int channel, int delay, int voice, int fadeSamples);
    float applyStrategy (int strategy, float x, int channel, int sampleIndex);

    // The output history and the level matching, one call at a time [audio; also tests]
    void snapshotOutput (const juce::AudioBuffer<float>& buffer);
    void updateLevelTarget (float inLevel, float outLevel);

    //==============================================================================
    // Listening analysis and generator [message]
    void analyseRecent();
    void analyseKey();
    int chooseWeightedStrategy (juce::Random& random, int excluded);
    void makeRecipe (unsigned int seed, bool evolve);

    // Actions and texts [message]
    void trigger();
    /** MAKE IT HAPPEN with a given seed in place of the tick counter, so an accident can
        be drawn again exactly (the offline renderer's --seed). */
    void triggerWithSeed (uint32_t seed);
    void again();
    void keep();
    void undo();
    void setStatusForRecipe();
    juce::String getStatus() const;                 // [any]
    /** Replaces the status line whole. */
    void setStatus (const juce::String& text);
    /** How many times the status line was written [any]: the window tells a new status from
        the one it displaced by this, even when the text is the same. */
    uint32_t getStatusChanges() const noexcept { return statusChanges.load(); }
    juce::String getSourceDescription() const;
    juce::String getChainDescription() const;
    juce::String getKeyDescription() const;

    // Factory starting points [message]
    juce::StringArray getFactoryPresetNames() const;
    bool loadFactoryPreset (int index);

    // Memory slots, export and clear [message]
    bool captureSlot (int slot);
    bool recallSlot (int slot);
    bool slotFilled (int slot) const;
    float getSlotWavePeak (int slot, int bin) const;
    juce::File exportSlotToTempWav (int slot);
    /** Writes a filled slot as the same WAV the drag exports, to a file the user chose: into a
        sibling file first, then renamed over the target, so a failed write leaves no half
        file and whatever the target held before. The failure says why, in the status line's
        words. */
    juce::Result saveSlotAsWav (int slot, const juce::File& target);
    void clearMemoryAndReset (bool clearSlots);

    // Recipe document and user presets [message; the document also from host]
    std::unique_ptr<juce::XmlElement> recipeToXml (const Recipe& recipe, const juce::String& name, bool dna) const;
    bool recipeFromXml (const juce::XmlElement& xml, Recipe& recipe, float& wild, bool& dna) const;
    juce::File getPresetFolder() const;
    juce::StringArray getUserPresetNames() const;
    bool saveUserPreset (const juce::String& name, bool dna);
    bool loadUserPreset (const juce::String& name);
    /** Loads a recipe document file as loadUserPreset loads a listed preset; `name` is what
        presetName and the status line show. False, with nothing changed, when the file does
        not hold a recipe document. */
    bool loadPresetFile (const juce::File& file, const juce::String& name);

    //==============================================================================
    // The hand-over vocabulary [message / host]. Every change the audio thread must take
    // over whole goes through one of these. Each holds `handOver` for a few copies only;
    // `alsoChange` runs inside the same guarded step, for the message-side members of the
    // hand-over group (preset name, kept recipe and flag) that belong with the change.

    /** Publish: the audio thread switches to `recipe` at its next block with the full switch
        (a 120 ms crossfade from what it played, a clean feedback line, reset voices). The
        recipe that plays now becomes the one UNDO returns to. `requests` ride along in the
        same step; with requests.engage the effect is engaged together with the recipe. */
    template <typename Change = HandOverGuard::NoChange>
    void publishRecipe (const Recipe& recipe, EngineRequests requests, Change&& alsoChange = {})
    {
        HandOverGuard::ScopedLock lock (handOver);
        publishUnderGuard (recipe, requests);
        alsoChange();
    }

    // No default argument above: clang cannot use a nested record's member initialisers in
    // a default argument inside the class that encloses it.
    void publishRecipe (const Recipe& recipe) { publishRecipe (recipe, EngineRequests {}); }

    /** Replace: `recipe` plays from the next block on, without the switch's resets, and
        UNDO's recipe stays. The one rule for a recipe still pending: it is dropped, the last
        action wins. While the effect is engaged the output fades over from what it played,
        as at a switch, so the change never clicks. `engage` sets the engaged flag in the
        same step; empty leaves it as it is. */
    template <typename Change = HandOverGuard::NoChange>
    void replaceCurrentRecipe (const Recipe& recipe, std::optional<bool> engage = std::nullopt, Change&& alsoChange = {})
    {
        HandOverGuard::ScopedLock lock (handOver);
        replaceUnderGuard (recipe, engage);
        alsoChange();
    }

    /** Clear: every recipe back to the reset recipe, a pending one dropped, the effect
        disengaged; at its next block the audio thread silences its rings and resets the engine. */
    template <typename Change = HandOverGuard::NoChange>
    void requestClear (Change&& alsoChange = {})
    {
        HandOverGuard::ScopedLock lock (handOver);
        clearUnderGuard();
        alsoChange();
    }

    /** Update: changes members of the hand-over group that only the message side uses (the
        preset name, the kept recipe and flag) in one guarded step, so a save sees them whole. */
    template <typename Change>
    void updateMessageSide (Change&& change)
    {
        HandOverGuard::ScopedLock lock (handOver);
        change();
    }

    // Consistent copies of the hand-over group [message / host].

    /** A consistent copy of the recipe that plays (or will play from the next block). */
    Recipe getCurrentRecipe() const;
    Recipe getPreviousRecipe() const;
    Recipe getKeptRecipe() const;
    bool isKeptActive() const;
    juce::String getPresetName() const;
    /** True while a recipe waits for the audio thread to take it over. */
    bool isRecipePending() const { return recipePending.load(); }


    /** Whether the wet path is heard [any]. */
    bool isEngaged() const noexcept { return engaged.load(); }

    /** The listening analysis as it last ran, copied whole [message]. */
    struct AnalysisResults
    {
        float recentRms = 0.1f, recentPeak = 0.1f, onsetDensity = 0.2f, relativeFlux = 0.5f,
              stereoWidth = 0.2f, fluxLevel = 0.2f, repetition = 0.2f, sparseness = 0.2f;
        bool rhythmicSource = false, sustainedSource = false;
        int keyRoot = 0;
        bool keyMinor = true;
        float keyConfidence = 0.0f;
    };
    AnalysisResults getAnalysisResults() const;

    /** The seed of the recipe last handed over, taken over by now or still pending [message / host]. */
    uint32_t getHandedOverSeed() const;

    //==============================================================================
    // The two values the editor shares with the audio thread; everything else is private.
    std::atomic<float> wildAmount { 0.58f };        // [any] SAFE..WILD, 0..1
    std::atomic<double> displayBpm { 120.0 };       // [audio writes, any reads]

private:
    // The one door through which tests and benchmarks arrange and inspect the state below
    // (engine/ProcessorProbe.h), and the two engines, which render over the render state.
    template <typename> friend class ProcessorProbeOf;
    friend class marovane::FastEngine;
    friend class marovane::LiteralEngine;

    //==============================================================================
    // Members. Members the audio thread shares with other threads say how they are published.

    /** Everything the audio thread keeps from block to block: the rings and their writers,
        the level followers, the switch crossfade, the smoothers, the readers, the block's
        inputs and the fast engine's scratch (engine/RenderState.h). Held as the fast engine
        that plays over it (engine/FastEngine.h); the literal engine renders over it too. */
    struct RenderState;
    std::unique_ptr<marovane::FastEngine> render;   // [audio; sized in prepareToPlay]

    double sampleRate = 44100.0;                    // [host writes in prepareToPlay; audio, analysis (message) and slot export read]

    // Hand-over group: guarded by `handOver` (see the class comment).
    Recipe currentRecipe;
    Recipe previousRecipe;
    Recipe keptRecipe;
    Recipe pendingRecipe;

    // Listening-analysis results [message writes; the audio thread reads the two atomics]
    float recentRms = 0.1f, recentPeak = 0.1f, onsetDensity = 0.2f, relativeFlux = 0.5f,
          stereoWidth = 0.2f, fluxLevel = 0.2f, repetition = 0.2f, sparseness = 0.2f;
    std::atomic<float> keyConfidence { 0.0f };
    int keyRoot = 0;
    bool keyMinor = true;
    std::atomic<bool> rhythmicSource { false };
    bool sustainedSource = false;

    std::array<Slot, 4> slots;                      // [message, under slotLock]

    std::atomic<bool> recipePending { false };      // hand-over group: pendingRecipe waits

    juce::CriticalSection statusLock;               // guards status
    juce::CriticalSection slotLock;                 // guards slots; taken before statusLock
    juce::String status { "LISTENING..." };
    std::atomic<uint32_t> statusChanges { 0 };      // [message writes under statusLock, any reads]
    juce::String presetName { "ADAPTIVE" };         // hand-over group
    bool keptActive = false;                        // hand-over group

    /** Render with the literal engine (engine/LiteralEngine.h), the plain twin the fast
        engine must match to the bit; read once at block start [tests, benchmarks]. */
    bool renderLiterally = false;

    // Key hold [message]
    float heldKeyConfidence = 0.0f;
    int heldKeyRoot = -1, candidateKeyRoot = -1, candidateStreak = 0;
    bool heldKeyMinor = false, candidateKeyMinor = false;

    std::atomic<bool> engaged { false };            // [any] the wet path is heard

    //==============================================================================
    // Hand-over state beyond the named members above.
    mutable HandOverGuard handOver;
    /** What waits for the audio thread's next block start, gathered from the vocabulary. */
    struct PendingRequests
    {
        bool clearAll = false;          // CLEAR MEMORY: silence the rings, reset the engine
        bool resetLevelGain = false;    // levelGain and levelTarget back to 1
        bool resetLevelTarget = false;  // levelTarget back to 1
        bool startSwitchFade = false;   // a recipe replaced while engaged: fade over to it
    };
    PendingRequests pendingRequests;                // hand-over group

    /** The chosen window size: the editor reads it when it opens and follows it while open;
        a new instance opens at 100 % [any, atomic]. */
    std::atomic<int> windowScalePercent { 100 };

    //==============================================================================
    // Block start [audio] (engine/BlockStart.cpp): then one engine renders the block.
    void takeOverFromMessageThread();
    void takeBlockInputs() noexcept;
    void followHostTempo();

    // The hand-over vocabulary's guarded steps [message / host, holding handOver]
    void publishUnderGuard (const Recipe& recipe, EngineRequests requests);
    void replaceUnderGuard (const Recipe& recipe, std::optional<bool> engage);
    void clearUnderGuard();

    // Generator, slots and clear [message]
    /** makeRecipe's whole work: analyse, draw, then publish with `requests` in one step. */
    void makeAndPublishRecipe (unsigned int seed, bool evolve, EngineRequests requests);
    /** A CLEAR MEMORY that the audio thread has not carried out yet: the rings still hold
        what was heard before it and must be read as silence. */
    bool isClearPending() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarovaneAudioProcessor)
};
