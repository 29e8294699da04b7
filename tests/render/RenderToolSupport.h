/*
 * Helpers for the renderer's tests: run a program in a scratch folder and write or read WAV files
 * byte by byte. spawnTool starts a program with stdin from /dev/null and stdout and stderr
 * truncated into two files in the capture folder. finishTool waits for that program and reads both
 * files back, and runTool does both in one call. Because every run overwrites the same two files,
 * a fixture's runs must finish one at a time. The RenderTool fixture gives each test a root
 * holding work and capture folders and deletes the whole root afterwards.
 */
#pragma once

// What the renderer's tests share: running the built tool (or any other program) in a
// scratch folder as a user would, and WAV files written and read byte by byte.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared here so that posix_spawn hands the test's own environment to the child unchanged.
extern char** environ;

namespace marovane::rendertest
{
// The build has to define both macros as path strings.
inline const juce::File renderTool { MAROVANE_RENDER_TOOL };
inline const juce::File demoLoopTool { MAROVANE_DEMO_LOOP_TOOL };

//==============================================================================
struct ToolRun
{
    // Stays -1 when the spawn or the wait failed, so a failed start never reads as success.
    int exitCode = -1;
    juce::String out, err;
};

/** A program's path and arguments as posix_spawn takes them, with the strings they point to. */
class ArgumentVector
{
public:
    ArgumentVector (const juce::File& program, const juce::StringArray& args)
    {
        storage.push_back (program.getFullPathName().toStdString());
        for (const auto& a : args)
            storage.push_back (a.toStdString());
        for (auto& s : storage)   // only once storage is complete: its strings no longer move
            pointers.push_back (s.data());
        // posix_spawn reads arguments up to this null entry.
        pointers.push_back (nullptr);
    }

    // The pointers stay valid only while this object lives, since they point into storage.
    char* const* get() { return pointers.data(); }

private:
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

/** Starts the tool with its standard output and error going to files in `capture`. */
inline pid_t spawnTool (const juce::File& tool, const juce::StringArray& args, const juce::File& capture)
{
    ArgumentVector argv (tool, args);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto outPath = capture.getChildFile ("stdout").getFullPathName().toStdString();
    const auto errPath = capture.getChildFile ("stderr").getFullPathName().toStdString();
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    pid_t pid = -1;
    // argv[0] is a full path, so plain posix_spawn needs no PATH lookup. On failure this returns
    // -1 and finishTool then skips the wait.
    const int spawned = posix_spawn (&pid, argv.get()[0], &actions, nullptr, argv.get(), environ);
    posix_spawn_file_actions_destroy (&actions);
    return spawned == 0 ? pid : -1;
}

inline ToolRun finishTool (pid_t pid, const juce::File& capture)
{
    ToolRun result;
    int status = 0;
    if (pid > 0 && waitpid (pid, &status, 0) == pid)
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    // Read only after the wait, so the child has finished writing the whole output.
    result.out = capture.getChildFile ("stdout").loadFileAsString();
    result.err = capture.getChildFile ("stderr").loadFileAsString();
    return result;
}

inline ToolRun runTool (const juce::File& tool, const juce::StringArray& args, const juce::File& capture)
{
    return finishTool (spawnTool (tool, args, capture), capture);
}

//==============================================================================
/** Writes a WAV file byte by byte, so the tests can make any encoding, including ones the
    framework's writer does not produce (32-bit integer, 64-bit float, a lying header). */
struct WavSpec
{
    int channels = 2;
    int rate = 44100;
    int bits = 16;
    bool isFloat = false;
};

inline void writeWav (const juce::File& file, const WavSpec& wavFormat, int frames,
               const std::function<double (int frame, int channel)>& sample, juce::int64 claimedFrames = -1)
{
    const int bytesPerSample = wavFormat.bits / 8;
    const int blockAlign = wavFormat.channels * bytesPerSample;
    // claimedFrames changes only the data chunk's size field. With frames 100 of stereo 16-bit
    // audio, blockAlign is 4 and 400 bytes follow, but claimedFrames 1000 makes the header claim
    // 4000 bytes. The RIFF size always uses the real frames.
    const auto dataBytes = (juce::uint32) ((claimedFrames >= 0 ? claimedFrames : frames) * blockAlign);

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + (juce::uint32) (frames * blockAlign)));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    // Format tag 3 marks IEEE float and 1 marks integer PCM. Float data of 64 bits is written when
    // isFloat is set and bits is not 32.
    out.writeShort ((short) (wavFormat.isFloat ? 3 : 1));
    out.writeShort ((short) wavFormat.channels);
    out.writeInt (wavFormat.rate);
    out.writeInt (wavFormat.rate * blockAlign);
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) wavFormat.bits);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);

    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < wavFormat.channels; ++ch)
        {
            const double x = sample (i, ch);
            if (wavFormat.isFloat && wavFormat.bits == 32)
                out.writeFloat ((float) x);
            else if (wavFormat.isFloat)
                out.writeDouble (x);
            else if (wavFormat.bits == 8)
                out.writeByte ((char) (juce::uint8) juce::jlimit (0.0, 255.0, std::round (x * 128.0) + 128.0));
            else
            {
                // Other integer widths are signed. For 24 bits, full is 8388608, so x = 1.0 clamps
                // to 8388607, and the two's-complement value is written lowest byte first.
                const double full = std::pow (2.0, wavFormat.bits - 1);
                const auto v = (juce::int64) juce::jlimit (-full, full - 1.0, std::round (x * full));
                for (int b = 0; b < bytesPerSample; ++b)
                    out.writeByte ((char) ((v >> (8 * b)) & 0xff));
            }
        }

    // A failing ASSERT here returns only from writeWav, so the calling test keeps running with the
    // file unwritten.
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

struct Audio
{
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
    juce::AudioBuffer<float> samples;
};

inline std::optional<Audio> readWav (const juce::File& file)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return std::nullopt;
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return std::nullopt;
    // The reader's reported bits and float flag are kept so tests can check how a file was
    // decoded, not only its samples.
    Audio audio { reader->sampleRate, (int) reader->bitsPerSample, reader->usesFloatingPointData, {} };
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // The reader took ownership of the stream at creation, so releasing it above leaves no double
    // delete.
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

inline juce::StringArray listing (const juce::File& dir)
{
    juce::StringArray names;
    for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    // Sorted case-sensitively so that listings compare in a fixed order.
    names.sort (false);
    return names;
}

inline juce::var parseJson (const juce::String& text)
{
    juce::var result;
    // On bad JSON the failure is recorded without stopping, and a void var comes back.
    EXPECT_TRUE (juce::JSON::parse (text, result).wasOk()) << text;
    return result;
}

//==============================================================================
class RenderTool : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps tests that ctest runs in parallel out of each other's folders:
        // "first free name" alone is a race between two processes.
        const auto prefix = "marovane-render-test-" + juce::String ((int) ::getpid()) + "-";
        // If the prefixed name already exists, a number is added. The process id keeps those
        // numbers from being picked by two processes at once.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (prefix, "");
        work = root.getChildFile ("work");
        capture = root.getChildFile ("capture");
        ASSERT_TRUE (work.createDirectory().wasOk());
        ASSERT_TRUE (capture.createDirectory().wasOk());
    }

    // Deleting the root also removes the capture files and anything else tests made under it.
    void TearDown() override { root.deleteRecursively(); }

    ToolRun render (const juce::StringArray& args) { return runTool (renderTool, args, capture); }

    juce::File file (const juce::String& name) const { return work.getChildFile (name); }
    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }

    /** A stereo 16-bit file holding the project's demo loop (drums, bass and a chord). */
    juce::File makeLoop (const juce::String& name = "loop.wav", int bars = 2)
    {
        const auto run = runTool (demoLoopTool, { path (name), "--bars", juce::String (bars) }, capture);
        // The check does not stop the test, and the file is returned even when the tool failed, so
        // later reads of it may come back empty.
        EXPECT_EQ (run.exitCode, 0) << run.err;
        return file (name);
    }

    juce::File makeConstant (const juce::String& name, const WavSpec& wavFormat, int frames, float left, float right)
    {
        // The lambda ignores the frame, so every frame is the same. Channel 0 gets left and every
        // other channel gets right.
        writeWav (file (name), wavFormat, frames, [&] (int, int ch) { return ch == 0 ? left : right; });
        return file (name);
    }

    juce::File root, work, capture;
};

inline void expectSilentSuccess (const ToolRun& run)
{
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.err, "");
}
} // namespace marovane::rendertest
