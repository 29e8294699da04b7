// marovane-render for batch work, run as a user runs it: accidents rendered by several
// workers at once, 16- and 24-bit output, a failed accident among finished ones, Ctrl-C
// in the middle of a batch, and the one progress bar on a terminal.
#include "RenderToolSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <pty.h>
#include <thread>

namespace
{
using namespace marovane::rendertest;

/** The samples of an integer WAV file as integers, read from its bytes (not through the
    framework's reader, whose float scaling would hide an off-by-one step). */
struct IntegerWav
{
    int bits = 0, channels = 0, rate = 0;
    std::vector<int32_t> samples;   // interleaved
};

std::optional<IntegerWav> readIntegerWav (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 12)
        return std::nullopt;
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    const auto u16 = [&] (size_t at) { return (int) (data[at] | (data[at + 1] << 8)); };
    const auto u32 = [&] (size_t at) { return (uint32_t) u16 (at) | ((uint32_t) u16 (at + 2) << 16); };

    IntegerWav wav;
    for (size_t at = 12; at + 8 <= bytes.getSize();)
    {
        const auto size = u32 (at + 4);
        if (std::memcmp (data + at, "fmt ", 4) == 0)
        {
            if (u16 (at + 8) != 1)
                return std::nullopt;   // not integer PCM
            wav.channels = u16 (at + 10);
            wav.rate = (int) u32 (at + 12);
            wav.bits = u16 (at + 22);
        }
        else if (std::memcmp (data + at, "data", 4) == 0 && wav.bits > 0)
        {
            const int width = wav.bits / 8;
            for (size_t i = at + 8; i + (size_t) width <= at + 8 + size && i + (size_t) width <= bytes.getSize(); i += (size_t) width)
            {
                uint32_t v = 0;
                for (int b = 0; b < width; ++b)
                    v |= (uint32_t) data[i + (size_t) b] << (8 * b);
                const int unused = 32 - wav.bits;
                wav.samples.push_back ((int32_t) (v << unused) >> unused);   // sign-extended
            }
            return wav;
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

/** The float samples of a 32-bit float render, interleaved. */
std::vector<float> interleavedFloats (const Audio& audio)
{
    std::vector<float> out;
    for (int i = 0; i < audio.samples.getNumSamples(); ++i)
        for (int ch = 0; ch < audio.samples.getNumChannels(); ++ch)
            out.push_back (audio.samples.getSample (ch, i));
    return out;
}

//==============================================================================
// Every worker count writes the very files one worker writes: the same bytes for each
// accident's WAV, recipe and picture, the same contact sheet, the same report and the same
// lines on the standard output in the same order. The seeds wrap past 4294967295.
struct JobsCase
{
    const char* label;
    const char* bits;
    int jobs;
};

void PrintTo (const JobsCase& c, std::ostream* os) { *os << c.label; }

class RenderBatchJobs : public RenderTool, public testing::WithParamInterface<JobsCase>
{
};

TEST_P (RenderBatchJobs, WritesTheFilesOfOneJob)
{
    const auto& c = GetParam();
    makeLoop ("loop.wav", 1);
    const auto batch = [&] (const juce::String& dir, int jobs)
    {
        const auto run = render ({ "--input", path ("loop.wav"), "--accidents", "4", "--out-dir", path (dir), "--seed", "4294967294",
                                   "--tail", "0.3", "--bits", c.bits, "--jobs", juce::String (jobs), "--report", path (dir + ".json") });
        expectSilentSuccess (run);
        return run.out.replace (path (dir), "DIR");
    };

    const auto oneJob = batch ("one", 1);
    const auto parallel = batch ("many", c.jobs);

    EXPECT_EQ (parallel, oneJob);
    EXPECT_TRUE (oneJob.startsWith ("DIR/accident-01.wav: seed 4294967294, "))
        << oneJob;
    EXPECT_TRUE (oneJob.contains ("DIR/accident-04.wav: seed 1, ")) << oneJob;
    EXPECT_EQ (file ("many.json").loadFileAsString().replace (path ("many"), "DIR"),
               file ("one.json").loadFileAsString().replace (path ("one"), "DIR"));

    const auto names = listing (file ("one"));
    ASSERT_EQ (names.size(), 13) << names.joinIntoString (" ");   // 4 x (wav, marovane, png) and index.html
    EXPECT_EQ (listing (file ("many")), names);
    for (const auto& name : names)
        EXPECT_TRUE (file ("one").getChildFile (name).hasIdenticalContentTo (file ("many").getChildFile (name))) << name;
}

INSTANTIATE_TEST_SUITE_P (Table, RenderBatchJobs,
                          testing::Values (JobsCase { "Float2Jobs", "32f", 2 }, JobsCase { "Dithered3Jobs", "16", 3 },
                                           JobsCase { "Rounded4Jobs", "24", 4 }),
                          [] (const auto& row) { return std::string (row.param.label); });

//==============================================================================
// 16 and 24 bits are the float render quantised: 24 bits the nearest step of every sample;
// 16 bits within the dither's reach of it, with the dither's statistics. Dither
// (the sum of two uniform values less one) has variance 1/6 step^2; what rounding adds
// after it is uniform over a step, 1/12 more: 1/4 in all, against 1/12 for plain rounding.
TEST_F (RenderTool, IntegerOutputIsTheFloatRenderQuantised)
{
    makeLoop ("loop.wav", 1);
    const auto renderAs = [&] (const char* bits, const juce::String& name)
    {
        const auto run = render ({ "--input", path ("loop.wav"), "--output", path (name), "--seed", "31337",
                                   "--wild", "0.8", "--tail", "1", "--bits", bits, "--report", path (name + ".json") });
        expectSilentSuccess (run);
        EXPECT_FALSE (parseJson (file (name + ".json").loadFileAsString()).hasProperty ("warnings"))
            << "the output stage keeps every sample within 0.9, so nothing can clip";
    };
    renderAs ("32f", "float.wav");
    renderAs ("24", "int24.wav");
    renderAs ("16", "int16.wav");
    renderAs ("16", "int16-again.wav");

    const auto floats = readWav (file ("float.wav"));
    ASSERT_TRUE (floats.has_value());
    const auto reference = interleavedFloats (*floats);
    ASSERT_GT (reference.size(), 100000u);

    const auto int24 = readIntegerWav (file ("int24.wav"));
    ASSERT_TRUE (int24.has_value());
    EXPECT_EQ (int24->bits, 24);
    EXPECT_EQ (int24->channels, 2);
    EXPECT_EQ (int24->rate, (int) floats->rate);
    ASSERT_EQ (int24->samples.size(), reference.size());
    int wrong = 0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        const auto expected = (int32_t) std::floor ((double) reference[i] * 8388608.0 + 0.5);
        if (int24->samples[i] != expected && wrong++ < 3)
            ADD_FAILURE() << "sample " << i << ": " << int24->samples[i] << " instead of " << expected;
    }

    const auto int16 = readIntegerWav (file ("int16.wav"));
    ASSERT_TRUE (int16.has_value());
    EXPECT_EQ (int16->bits, 16);
    ASSERT_EQ (int16->samples.size(), reference.size());
    double sum = 0.0, sumOfSquares = 0.0;
    wrong = 0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        const double error = int16->samples[i] - (double) reference[i] * 32768.0;
        if (std::abs (error) >= 1.5 && wrong++ < 3)
            ADD_FAILURE() << "sample " << i << ": " << int16->samples[i] << " for " << reference[i] * 32768.0 << " steps";
        sum += error;
        sumOfSquares += error * error;
    }
    const double mean = sum / (double) reference.size();
    EXPECT_NEAR (mean, 0.0, 0.01);
    EXPECT_NEAR (sumOfSquares / (double) reference.size() - mean * mean, 0.25, 0.02);

    EXPECT_TRUE (file ("int16.wav").hasIdenticalContentTo (file ("int16-again.wav"))) << "the dither is seeded by the recipe";
}

TEST_F (RenderTool, DitherOfAnAccidentIsSeededByItsRecipe)
{
    // Accident 2 of a batch from seed 500 is the single render with seed 501, dither and all.
    makeLoop ("loop.wav", 1);
    expectSilentSuccess (render ({ "--input", path ("loop.wav"), "--accidents", "2", "--out-dir", path ("set"), "--seed", "500",
                                   "--bits", "16", "--jobs", "2" }));
    expectSilentSuccess (render ({ "--input", path ("loop.wav"), "--output", path ("single.wav"), "--seed", "501", "--bits", "16" }));
    EXPECT_TRUE (file ("single.wav").hasIdenticalContentTo (file ("set/accident-02.wav")));
    EXPECT_FALSE (file ("set/accident-01.wav").hasIdenticalContentTo (file ("set/accident-02.wav")));
}

//==============================================================================
// A folder (not empty, so it cannot be replaced) stands where one of accident 2's files
// goes: its audio, its recipe or its picture. Whichever it is, accident 2 leaves none of
// its files, it is named on the standard error, and the batch ends with status 1 and
// every other accident whole.
class RenderBatchFailure : public RenderTool, public testing::WithParamInterface<const char*>
{
};

TEST_P (RenderBatchFailure, FailedAccidentIsNamedAndTheFinishedOnesStay)
{
    const juce::String blocked = GetParam();
    makeLoop ("loop.wav", 1);
    const auto set = file ("set");
    ASSERT_TRUE (set.getChildFile (blocked).createDirectory().wasOk());
    ASSERT_TRUE (set.getChildFile (blocked).getChildFile ("keep.txt").replaceWithText ("mine"));

    const auto run = render ({ "--input", path ("loop.wav"), "--accidents", "3", "--out-dir", path ("set"), "--seed", "10",
                               "--jobs", "2", "--report", path ("set.json") });

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.startsWith ("marovane-render: accident-02: ")) << run.err;
    EXPECT_EQ (run.err.indexOfChar ('\n'), run.err.length() - 1) << "one line: " << run.err;
    EXPECT_TRUE (run.err.contains (set.getChildFile (blocked).getFullPathName())) << run.err;
    EXPECT_TRUE (run.out.contains ("accident-01.wav: seed 10, ")) << run.out;
    EXPECT_TRUE (run.out.contains ("accident-03.wav: seed 12, ")) << run.out;
    EXPECT_FALSE (run.out.contains ("accident-02")) << run.out;

    // No file of accident 2 and no staged file; the folder in its way is untouched.
    juce::StringArray expected { "accident-01.marovane", "accident-01.png", "accident-01.wav", "accident-03.marovane",
                                 "accident-03.png", "accident-03.wav", "index.html", blocked };
    expected.sort (false);
    EXPECT_EQ (listing (set), expected);
    EXPECT_EQ (set.getChildFile (blocked).getChildFile ("keep.txt").loadFileAsString(), "mine");
    for (const char* name : { "accident-01.wav", "accident-03.wav" })
    {
        const auto audio = readWav (set.getChildFile (name));
        ASSERT_TRUE (audio.has_value()) << name;
        EXPECT_EQ (audio->samples.getNumSamples(), readWav (file ("loop.wav"))->samples.getNumSamples()) << name;
    }

    const auto report = parseJson (file ("set.json").loadFileAsString());
    ASSERT_EQ (report["accidents"].size(), 2);
    EXPECT_EQ ((juce::int64) report["accidents"][0]["recipe"]["seed"], 10);
    EXPECT_EQ ((juce::int64) report["accidents"][1]["recipe"]["seed"], 12);

    const auto sheet = set.getChildFile ("index.html").loadFileAsString();
    EXPECT_TRUE (sheet.contains ("src=\"accident-01.wav\"") && sheet.contains ("src=\"accident-03.wav\""));
    EXPECT_FALSE (sheet.contains ("accident-02.")) << "a sheet links only what exists";
}

INSTANTIATE_TEST_SUITE_P (Table, RenderBatchFailure, testing::Values ("accident-02.wav", "accident-02.marovane", "accident-02.png"),
                          [] (const auto& row) { return juce::String (row.param).replaceCharacters ("-.", "__").toStdString(); });

TEST_F (RenderTool, InterruptStopsEveryWorkerAndKeepsNoPartialFile)
{
    makeConstant ("in.wav", {}, 44100, 0.5f, 0.5f);
    const auto set = file ("set");
    ASSERT_TRUE (set.createDirectory().wasOk());
    ASSERT_TRUE (set.getChildFile ("accident-1.wav").replaceWithText ("someone else's"));   // not a name the batch uses

    // An hour of tail: every accident is still rendering when the signal comes.
    const auto pid = spawnTool (renderTool, { "--input", path ("in.wav"), "--accidents", "4", "--out-dir", set.getFullPathName(),
                                              "--jobs", "2", "--tail", "3600" }, capture);
    ASSERT_GT (pid, 0);
    // Two staged outputs appear once both workers are under way.
    const auto staged = [&] { return (int) set.findChildFiles (juce::File::findFiles, false, ".*").size(); };
    for (int i = 0; i < 1000 && staged() < 2; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_EQ (staged(), 2) << "two workers, one staged WAV each";
    kill (pid, SIGINT);
    const auto run = finishTool (pid, capture);

    EXPECT_EQ (run.exitCode, 130);
    EXPECT_TRUE (run.err.contains ("interrupted")) << run.err;
    EXPECT_EQ (run.out, "");
    EXPECT_EQ (listing (set), juce::StringArray ({ "accident-1.wav" }));
}

//==============================================================================
/** Runs the tool with its standard error on a terminal, as in a shell, and returns what
    the terminal showed. */
juce::String renderOnTerminal (const juce::StringArray& args, const juce::File& capture)
{
    int terminal = -1, device = -1;
    if (openpty (&terminal, &device, nullptr, nullptr, nullptr) != 0)
        return "openpty failed";

    ArgumentVector argv (renderTool, args);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto outPath = capture.getChildFile ("stdout").getFullPathName().toStdString();
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, device, STDERR_FILENO);
    posix_spawn_file_actions_addclose (&actions, terminal);
    pid_t pid = -1;
    posix_spawn (&pid, argv.get()[0], &actions, nullptr, argv.get(), environ);
    posix_spawn_file_actions_destroy (&actions);
    close (device);

    std::string shown;
    char chunk[4096];
    for (;;)
    {
        const auto n = read (terminal, chunk, sizeof (chunk));
        if (n <= 0)
            break;   // EIO once the tool has closed the terminal
        shown.append (chunk, (size_t) n);
    }
    close (terminal);
    int status = 0;
    waitpid (pid, &status, 0);
    return juce::String (shown);
}

TEST_F (RenderTool, BatchShowsOneProgressBarThatOnlyGrows)
{
    makeLoop ("loop.wav", 1);
    // The bar appears only after 0.4 s: ten minutes of tail per accident take seconds even
    // on a fast machine, so the bar is always drawn.
    const auto shown = renderOnTerminal ({ "--input", path ("loop.wav"), "--accidents", "4", "--out-dir", path ("set"),
                                           "--jobs", "2", "--tail", "600" }, capture);

    // Every drawing starts at the line's beginning; one bar for the batch never goes back.
    const auto drawings = juce::StringArray::fromTokens (shown, "\r", "");
    int lastPercent = -1, bars = 0;
    for (const auto& drawing : drawings)
    {
        if (! drawing.startsWith ("rendering ["))
            continue;
        ++bars;
        const int percent = drawing.fromFirstOccurrenceOf ("] ", false, false).trimStart().getIntValue();
        EXPECT_GE (percent, lastPercent) << "the bar went back: " << drawing;
        lastPercent = percent;
        EXPECT_TRUE (drawing.contains ("/4 accidents") || drawing.upToFirstOccurrenceOf ("\033", false, false).endsWith ("%"))
            << drawing;
    }
    EXPECT_GT (bars, 0) << "no bar on the terminal: " << shown;
    EXPECT_FALSE (shown.containsChar ('\n')) << "the bar stays on one line";
    EXPECT_EQ (listing (file ("set")).size(), 13);
}
} // namespace

namespace
{
//==============================================================================
// The published schema of the report and what the tool writes may not drift apart: every
// member written is described, and every member the schema requires is written.
void expectMembersMatchSchema (const juce::var& written, const juce::var& schemaObject, const juce::String& where)
{
    auto* members = written.getDynamicObject();
    auto* described = schemaObject["properties"].getDynamicObject();
    ASSERT_NE (members, nullptr) << where;
    ASSERT_NE (described, nullptr) << where;
    for (const auto& member : members->getProperties())
        EXPECT_TRUE (described->hasProperty (member.name)) << where << "." << member.name.toString() << " is not in the schema";
    if (const auto* required = schemaObject["required"].getArray())
    {
        for (const auto& name : *required)
            EXPECT_TRUE (members->hasProperty (name.toString())) << where << " lacks " << name.toString();
    }
}

TEST_F (RenderTool, ReportsFollowThePublishedSchema)
{
    const auto schema = parseJson (juce::File (MAROVANE_REPORT_SCHEMA).loadFileAsString());
    const auto described = schema["$defs"]["render"];
    ASSERT_TRUE (described.isObject());

    makeLoop ("loop.wav", 1);
    const auto single = render ({ "--input", path ("loop.wav"), "--output", path ("out.wav"), "--seed", "8", "--bits", "16",
                                  "--report", "-" });
    expectSilentSuccess (single);
    const auto batch = render ({ "--input", path ("loop.wav"), "--accidents", "2", "--out-dir", path ("set"), "--seed", "8",
                                 "--report", "-" });
    expectSilentSuccess (batch);

    std::vector<juce::var> renders { parseJson (single.out) };
    const auto accidents = parseJson (batch.out)["accidents"];
    ASSERT_EQ (accidents.size(), 2);
    for (const auto& accident : *accidents.getArray())
    {
        renders.push_back (accident);
        EXPECT_TRUE (accident.hasProperty ("file") && accident.hasProperty ("recipeFile"));
    }
    for (const auto& r : renders)
    {
        expectMembersMatchSchema (r, described, "report");
        expectMembersMatchSchema (r["analysis"], described["properties"]["analysis"], "analysis");
        expectMembersMatchSchema (r["recipe"], described["properties"]["recipe"], "recipe");
    }
}
} // namespace
