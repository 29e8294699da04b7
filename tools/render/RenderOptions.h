#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace marovane::render
{
/** Everything the command line asks for, checked for form and range (not yet for the
    files themselves: those are opened later, before anything is written). */
/** How the output WAV files store their samples. */
enum class SampleFormat { int16, int24, float32 };

struct RenderOptions
{
    enum class Action { none, seed, factory, recipe };

    juce::File input;
    juce::File output;                    // single render
    juce::File outDir;                    // --accidents
    juce::File recipeFile;                // --recipe
    juce::File reportFile;                // --report FILE
    bool reportToStdout = false;          // --report -

    Action action = Action::none;
    std::optional<uint32_t> seed;         // --seed (also the first seed of --accidents)
    int factoryIndex = -1;                // --factory, range-checked against the processor's list

    std::optional<float> wild;            // --wild, already snapped as the window's slider snaps
    double bpm = 120.0;
    int blockSize = 512;
    double tailSeconds = 0.0;
    int accidents = 0;                    // 0: a single render to --output
    int jobs = 1;                         // --jobs, accidents rendered at once; parsed as the core count
    SampleFormat format = SampleFormat::float32;   // --bits

    bool help = false;
    bool version = false;

    bool wantsReport() const { return reportToStdout || reportFile != juce::File(); }
};

struct ParsedOptions
{
    RenderOptions options;
    juce::String error;                   // empty when the command line is usable
};

/** Parses the arguments after the program name. */
ParsedOptions parseRenderOptions (const juce::StringArray& args);

/** The text --help prints. */
juce::String renderUsage();

/** The text --version prints. */
juce::String renderVersion();

/** The wild amount as the window's SAFE..WILD slider stores it: range 0..1 in steps of 0.01. */
float snapWildLikeSlider (double value);

inline constexpr int maxBlockSize = 65536;
inline constexpr double maxTailSeconds = 3600.0;
inline constexpr int maxAccidents = 999;
inline constexpr int maxJobs = 256;
} // namespace marovane::render
