// The fuzz targets' seed corpus and every input that once broke a target (added to
// tests/fuzz/regressions/<target>/ with its fix), replayed through the targets' own entry
// code on every test run: fixed problems stay fixed without running the fuzzer.
#include "FuzzEntries.h"
#include "PersistenceTestSupport.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

namespace
{
const juce::File fuzzFolder (MAROVANE_FUZZ_FOLDER);

/** Every file of the target's corpus and regressions, sorted by path. */
juce::Array<juce::File> inputsOf (const juce::String& target)
{
    juce::Array<juce::File> files;
    for (const auto* kind : { "corpus", "regressions" })
        files.addArray (fuzzFolder.getChildFile (kind).getChildFile (target).findChildFiles (juce::File::findFiles, false, "*"));
    files.sort();
    return files;
}

struct FuzzTarget
{
    const char* name;
    std::string (*replay) (const uint8_t*, size_t, const juce::File& scratch);
};

const FuzzTarget fuzzTargets[] = {
    { "state", [] (const uint8_t* d, size_t n, const juce::File&) { return marovane::fuzz::replayStateBlob (d, n); } },
    { "preset", [] (const uint8_t* d, size_t n, const juce::File&) { return marovane::fuzz::replayPresetDocument (d, n); } },
    { "wav", [] (const uint8_t* d, size_t n, const juce::File& scratch) { return marovane::fuzz::replayWavFile (d, n, scratch); } },
};
} // namespace

TEST (FuzzRegressions, EveryCorpusAndRegressionInputIsHandledSafely)
{
    persistence_test::ScopedUserFolders user;   // the preset target writes into the preset folder
    for (const auto& target : fuzzTargets)
    {
        const auto inputs = inputsOf (target.name);
        EXPECT_GE (inputs.size(), 3) << target.name << ": the seed corpus is missing";
        for (const auto& file : inputs)
        {
            SCOPED_TRACE (file.getFullPathName().toStdString());
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            EXPECT_EQ (target.replay (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize(), user.folder()), "");
        }
    }
}

TEST (FuzzRegressions, TheWavSeedsAreFilesTheRendererPlays)
{
    // The seeds are sound files of every kind the renderer reads (a cut-off recording and
    // an RF64 file among them): the checks made before the framework's reader sees a file
    // must let every one of them through.
    const auto seeds = fuzzFolder.getChildFile ("corpus").getChildFile ("wav").findChildFiles (juce::File::findFiles, false, "*.wav");
    EXPECT_GE (seeds.size(), 5);
    for (const auto& file : seeds)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        marovane::render::InputWav wav;
        const auto opened = wav.open (file);
        EXPECT_TRUE (opened.wasOk()) << opened.getErrorMessage();
        EXPECT_GT (wav.getNumFrames(), 0);
    }
}
