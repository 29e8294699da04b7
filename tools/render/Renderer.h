#pragma once

#include "BackgroundJob.h"
#include "Console.h"
#include "Report.h"
#include "RenderOptions.h"
#include "WavFiles.h"

#include "PluginProcessor.h"

#include <functional>
#include <memory>

namespace marovane::render
{
/** A host that reports one fixed tempo on every block. */
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    explicit FixedTempoPlayHead (double bpmToReport) : bpm (bpmToReport) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }

private:
    double bpm;
};

/** One processor playing one input file the way a host would: prepared at the file's
    rate, fed blocks of the chosen size, a listening pass, the action, a render pass. */
class RenderSession
{
public:
    RenderSession (InputWav& input, const RenderOptions& options, ConsoleProgress& progress);
    ~RenderSession();

    MarovaneAudioProcessor& getProcessor() { return *processor; }

    /** Checks, before anything is written, that the requested action can be carried out. */
    juce::Result checkAction() const;

    /** prepareToPlay, play head, and the wild amount as the window's slider would set it. */
    void prepare();
    /** The whole input once with the effect as it is; the output is discarded. */
    juce::Result listen();
    /** --seed / --factory / --recipe; seed overrides the command line's (for --accidents). */
    juce::Result applyAction (std::optional<uint32_t> seed = std::nullopt);
    /** The seed of the recipe the action handed over (the default recipe's without one). */
    uint32_t getHandedOverSeed() const;
    /** The whole input again followed by the tail's silence, as one stream, into out. */
    juce::Result render (OutputWav& out);

private:
    juce::Result play (juce::int64 inputFrames, juce::int64 silentFrames, OutputWav* out);

    InputWav& input;
    const RenderOptions& options;
    ConsoleProgress& progress;
    FixedTempoPlayHead playHead;
    std::unique_ptr<MarovaneAudioProcessor> processor;
    /** Three stretches of whole blocks: the one playing, the one before it being written and
        the one after it being read, the file work on a thread of its own. */
    int stretchFrames = 0;
    juce::AudioBuffer<float> stretches[3];
    juce::MidiBuffer midi;
    BackgroundJob files;
};

/** Runs what the options ask for; returns the exit status (0, 1 when some accidents of a
    batch failed, 2, or 130 when interrupted). */
int runRender (const RenderOptions& options);

/** Prints one line to the standard error, prefixed with the tool's name. */
void printError (const juce::String& message);

//==============================================================================
// The steps a single render and a batch share.
inline constexpr int exitSomeFailed = 1;
inline constexpr int exitFailure = 2;
inline constexpr int exitInterrupted = 130;

/** 0 for a success; else prints why (or that the run was interrupted) and gives the status. */
int exitFor (const juce::Result& result);
/** trunc (tail x rate) frames of silence follow the input in the render pass. */
juce::int64 tailFrames (const RenderOptions& o, const InputWav& input);
/** Opens the input, warning on the standard error when it is cut off. */
juce::Result openInput (InputWav& input, const juce::File& file);
juce::Result checkReportTarget (const RenderOptions& o);
/** Stages the report's file, puts the work in place with commitWork, then the report beside
    it (or on the standard output): a report appears only together with what it describes. */
juce::Result deliverWithReport (const RenderOptions& o, const JsonObject& report, const std::function<juce::Result()>& commitWork);
/** The report's words for samples an integer format held at full scale; empty for none. */
juce::String clippingWarning (juce::int64 clippedSamples, SampleFormat format);
/** Adds "warnings" to a report, only when there is one that is not empty. */
void addWarnings (JsonObject& report, juce::StringArray warnings);
} // namespace marovane::render
