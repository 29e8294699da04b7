#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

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
    /** Moves the temporary file over the target. */
    juce::Result commit();

private:
    juce::File target;
    juce::TemporaryFile temporary;
};

/** A 32-bit float stereo WAV written through a StagedFile. */
class OutputWav
{
public:
    explicit OutputWav (const juce::File& target) : staged (target) {}
    ~OutputWav();

    juce::Result open (double sampleRate);
    bool write (const juce::AudioBuffer<float>& buffer, int numFrames);
    /** Completes the header and checks that every byte reached the disk. */
    juce::Result finish();
    juce::Result commit() { return staged.commit(); }

    const juce::File& getTarget() const { return staged.getTarget(); }

private:
    StagedFile staged;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* stream = nullptr;   // owned by writer
    bool failed = false;
};

/** A user-facing check that a file could be created at target: its folder exists and
    target is not itself a folder. */
juce::Result checkWritableTarget (const juce::File& target, const juce::String& what);
} // namespace marovane::render
