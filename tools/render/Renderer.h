#pragma once

#include "BackgroundJob.h"
#include "Console.h"
#include "RenderOptions.h"
#include "WavFiles.h"

#include "PluginProcessor.h"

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

/** Runs what the options ask for; returns the exit status (0, 2, or 130 when interrupted). */
int runRender (const RenderOptions& options);

/** Prints one line to the standard error, prefixed with the tool's name. */
void printError (const juce::String& message);
} // namespace marovane::render
