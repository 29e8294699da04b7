#pragma once

// What each fuzz target does with one input, shared by the libFuzzer targets in this folder
// and by the ordinary test suite, which replays the committed corpus and every input that
// once broke a target (FuzzRegressionTests.cpp). Each entry returns an empty string when
// the input was handled safely, or says what went wrong.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace marovane::fuzz
{
/** Host state: the bytes go to setStateInformation of a processor, which is then prepared,
    engaged with the restored recipe and played past the switch crossfade and a whole bar.
    The output must stay finite, the recipe playable; a state that was taken must save and
    restore as the same recipe and wild amount. */
std::string replayStateBlob (const uint8_t* data, size_t size);

/** A preset file: the bytes become a ".marovane" file in the preset folder (the caller
    points HOME and XDG_CONFIG_HOME at a throw-away folder), loaded with loadUserPreset,
    then (when it loaded and so engaged) played and checked as above. */
std::string replayPresetDocument (const uint8_t* data, size_t size);

/** A WAV file for the offline renderer: the bytes become a file in `scratch`, opened and
    read to the end (and past it) through the renderer's reader. Integer samples must read
    within +-1, frames past the end as silence, and the length must fit the file. */
std::string replayWavFile (const uint8_t* data, size_t size, const juce::File& scratch);

/** For the libFuzzer targets: the framework's start-up, and HOME, XDG_CONFIG_HOME and
    TMPDIR moved into a new temporary folder removed at exit. Returns that folder. */
juce::File setUpFuzzingProcess();

/** For the libFuzzer targets: report and abort (the fuzzer keeps the input) on a problem. */
void abortOnProblem (const std::string& problem);
} // namespace marovane::fuzz

// The libFuzzer entry points each target defines.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
