#pragma once

#include "RenderOptions.h"
#include "SampleQuantiser.h"
#include "WaveformPicture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

namespace marovane::render
{
/** A WAV file read block by block, as often as asked, without ever holding it whole. */
class InputWav
{
public:
    /** Opens and checks the file; the result's message is meant for the user. */
    juce::Result open (const juce::File& file);

    double getSampleRate() const { return reader->sampleRate; }
    int getNumChannels() const { return (int) reader->numChannels; }
    juce::int64 getNumFrames() const { return numFrames; }
    /** True when the data chunk is shorter than the header claims (a cut-off recording). */
    bool isTruncated() const { return truncated; }
    juce::String describe() const;

    /** Reads frames [start, start + count) into channels 0 and 1 of dest (a mono file on
        both); frames past the end of the file read as silence. */
    bool read (juce::AudioBuffer<float>& dest, juce::int64 start, int count);

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 numFrames = 0;
    bool truncated = false;
};

/** A file that appears at its target only when commit() succeeds. Until then the content
    lives in a temporary file in the same folder (so the final rename cannot cross file
    systems), which is removed if the staging is abandoned: a failed or interrupted run
    never leaves a half-written or truncated target behind. */
class StagedFile
{
public:
    explicit StagedFile (const juce::File& target);
    ~StagedFile();

    const juce::File& getTarget() const { return target; }
    const juce::File& getTemporary() const { return temporary.getFile(); }

    /** Writes text as the whole content of the temporary file. */
    juce::Result writeText (const juce::String& text);
    /** Writes bytes as the whole content of the temporary file. */
    juce::Result writeData (const juce::MemoryBlock& data);
    /** Moves the temporary file over the target. */
    juce::Result commit();

private:
    juce::File target;
    juce::TemporaryFile temporary;
};

/** A stereo WAV of 32-bit float, 24-bit or 16-bit samples written through a StagedFile. */
class OutputWav
{
public:
    explicit OutputWav (const juce::File& target) : staged (target) {}
    ~OutputWav();

    juce::Result open (double sampleRate, SampleFormat format = SampleFormat::float32);
    /** Before the first write: the seed of the 16-bit dither (the recipe's, so that the
        same render gives the same file). */
    void seedDither (uint32_t seed);
    /** Before the first write: every frame written is also added to peaks. */
    void showFramesTo (WaveformPeaks* peaks) { observer = peaks; }

    bool write (const juce::AudioBuffer<float>& buffer, int numFrames);
    /** Completes the header and checks that every byte reached the disk. */
    juce::Result finish();
    juce::Result commit() { return staged.commit(); }

    const juce::File& getTarget() const { return staged.getTarget(); }
    /** Samples beyond full scale that an integer format held at its end. */
    juce::int64 getClippedSamples() const { return quantiser ? quantiser->getClippedSamples() : 0; }

private:
    bool writeIntegers (const juce::AudioBuffer<float>& buffer, int numFrames);

    StagedFile staged;
    int bits = 32;
    std::optional<SampleQuantiser> quantiser;
    std::vector<int32_t> integers[2];   // one block of left-justified samples per channel
    WaveformPeaks* observer = nullptr;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* stream = nullptr;   // owned by writer
    bool failed = false;
};

/** A user-facing check that a file could be created at target: its folder exists and
    target is not itself a folder. */
juce::Result checkWritableTarget (const juce::File& target, const juce::String& what);
} // namespace marovane::render
