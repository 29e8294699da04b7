// Tests of the offline renderer, run as a user runs it: the built marovane-render binary
// in a scratch folder, its exit status, its standard output and error, and the files it
// leaves behind.
#include "RenderToolSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <thread>

namespace
{
using namespace marovane::rendertest;

/** The value a constant input settles at when the effect is disengaged: the output stage's
    smoother reaches the (clamped) input, then the tanh curve and the 0.9 limit. */
float disengagedSettle (float x)
{
    // A worked trace: x = 0.5 gives tanh (0.42) = 0.3969, divided by 0.6858091 that is 0.5788,
    // inside the limit. x = 2.0 is first clamped to 1, and tanh (0.84) / 0.6858091 comes to about
    // 1.0, which the outer limit holds at 0.9.
    return juce::jlimit (-0.9f, 0.9f, std::tanh (0.84f * juce::jlimit (-1.0f, 1.0f, x)) / 0.6858091f);
}

//==============================================================================
// Every failure a user can cause: exit status 2, one line on the standard error saying
// what is wrong, and the folder exactly as it was (an existing OUT keeps its bytes).
struct FailureCase
{
    // Used as the parameter's printed name and as the start of the generated test name, so it must
    // stay a plain identifier.
    const char* label;
    // Any entry that is not a token in argsFor's map passes through as written, such as "--seed"
    // or "12abc".
    std::vector<const char*> args;   // IN, OUT, ... are replaced by the fixture's files
    // Matched as a substring of the standard error, so a short phrase also covers longer messages.
    const char* phrase;              // the message must say this
};

// Lets googletest print only the label when a case fails, not the whole argument vector.
void PrintTo (const FailureCase& c, std::ostream* os) { *os << c.label; }

// The bool in the parameter says whether out.wav already exists before the run, so every failure
// is checked both with and without an output to protect.
class RenderToolFailure : public RenderTool,
                          public testing::WithParamInterface<std::tuple<FailureCase, bool>>
{
protected:
    // Each file written here is one kind of bad or good input that the table rows name by token.
    void SetUp() override
    {
        // The base setup runs first; the files below are written through its file() helper.
        RenderTool::SetUp();
        // The one valid input: default format, 2000 frames, left 0.25 and right -0.25.
        makeConstant ("in.wav", {}, 2000, 0.25f, -0.25f);
        // Three channels, for the row expecting "has 3 channels".
        writeWav (file ("three.wav"), { 3, 44100, 16, false }, 100, [] (int, int) { return 0.1; });
        // 64-bit float samples, which the tool must refuse with a message about 32-bit float.
        writeWav (file ("double.wav"), { 2, 44100, 64, true }, 100, [] (int, int) { return 0.1; });
        // A .wav name holding text, so the check has to look at the content and not the extension.
        file ("text.wav").replaceWithText ("this is not audio\n");
        // A folder with a .wav name serves the "is a folder" rows for both input and output, and
        // is also the --out-dir for the accident rows.
        file ("folder.wav").createDirectory();
        // Not XML at all.
        file ("garbage.marovane").replaceWithText ("seed = 3, primary = 6\n");
        // Well-formed XML whose root has another name.
        file ("other.marovane").replaceWithText ("<?xml version=\"1.0\"?>\n<PRESET seed=\"3\"/>\n");
        // The expected root name in upper case appears only in the recipe test further down; this
        // lower-case root must still be refused, so the root check is case-sensitive.
        file ("lower.marovane").replaceWithText ("<marovane_accident seed=\"3\"/>\n");
    }

    // Turns a row's tokens into paths in the work folder. missing.wav, missing.marovane and
    // no/such/folder are never created, so they stay absent.
    juce::StringArray argsFor (const FailureCase& c) const
    {
        const std::map<juce::String, juce::String> tokens {
            { "IN", path ("in.wav") },           { "OUT", path ("out.wav") },
            { "THREE", path ("three.wav") },     { "DOUBLE", path ("double.wav") },
            { "TEXT", path ("text.wav") },       { "FOLDER", path ("folder.wav") },
            { "MISSING", path ("missing.wav") }, { "NOFOLDER", path ("no/such/folder/out.wav") },
            { "GARBAGE", path ("garbage.marovane") }, { "OTHERROOT", path ("other.marovane") },
            { "LOWERCASE", path ("lower.marovane") }, { "NORECIPE", path ("missing.marovane") },
        };
        juce::StringArray args;
        for (const auto* a : c.args)
            args.add (tokens.count (a) != 0 ? tokens.at (a) : juce::String (a));
        return args;
    }
};

TEST_P (RenderToolFailure, ExitsWithTwoAndLeavesTheFolderAsItWas)
{
    const auto& [c, outputExists] = GetParam();
    // Plain text, not audio, so any rewrite of out.wav shows up as different bytes.
    const juce::String previous ("an earlier render");
    if (outputExists)
    {
        ASSERT_TRUE (file ("out.wav").replaceWithText (previous));
    }
    // Taken after out.wav may have been written, so the snapshot includes it and the comparison
    // below catches a deleted or replaced file.
    const auto before = listing (work);

    const auto run = render (argsFor (c));

    EXPECT_EQ (run.exitCode, 2);
    // A failure prints nothing on the standard output, not even part of a report.
    EXPECT_EQ (run.out, "");
    EXPECT_TRUE (run.err.startsWith ("marovane-render: ")) << run.err;
    // The only newline must be the last character: exactly one line.
    EXPECT_TRUE (run.err.endsWithChar ('\n') && run.err.indexOfChar ('\n') == run.err.length() - 1)
        << "not one line: " << run.err;
    EXPECT_TRUE (run.err.contains (c.phrase)) << "message: " << run.err << "expected to mention: " << c.phrase;

    // This also catches staged or partial files left behind by a run that failed midway.
    EXPECT_EQ (listing (work), before) << "files were added or removed";
    if (outputExists)
    {
        // The earlier output must keep its bytes, not just its name.
        EXPECT_EQ (file ("out.wav").loadFileAsString(), previous);
    }
}

// Each row runs twice, once with out.wav already present and once without. SeedAbove32Bits uses
// 2^32, one more than the highest seed accepted in SeededAccidentIsReproducibleAndEngaged.
// FactoryAboveRange uses 12, one past the highest starting point used elsewhere.
const FailureCase failureCases[] = {
    { "NoArguments", {}, "missing --input" },
    { "NoOutput", { "--input", "IN" }, "missing --output" },
    { "UnknownOption", { "--input", "IN", "--output", "OUT", "--colour", "red" }, "unknown option '--colour'" },
    { "StrayArgument", { "--input", "IN", "--output", "OUT", "IN" }, "unexpected argument" },
    { "OptionTwice", { "--input", "IN", "--output", "OUT", "--seed", "1", "--seed", "2" }, "--seed is given twice" },
    { "MissingValue", { "--input", "IN", "--output", "OUT", "--seed" }, "--seed needs a value" },
    { "SeedNotANumber", { "--input", "IN", "--output", "OUT", "--seed", "12abc" }, "--seed must be" },
    { "SeedNegative", { "--input", "IN", "--output", "OUT", "--seed", "-1" }, "--seed must be" },
    { "SeedAbove32Bits", { "--input", "IN", "--output", "OUT", "--seed", "4294967296" }, "--seed must be" },
    { "TwoActions", { "--input", "IN", "--output", "OUT", "--seed", "1", "--factory", "2" }, "exclude each other" },
    { "WildAboveOne", { "--input", "IN", "--output", "OUT", "--wild", "1.01" }, "--wild must be" },
    { "WildNegative", { "--input", "IN", "--output", "OUT", "--wild", "-0.2" }, "--wild must be" },
    { "WildNotFinite", { "--input", "IN", "--output", "OUT", "--wild", "nan" }, "--wild must be" },
    { "WildWithTrailingText", { "--input", "IN", "--output", "OUT", "--wild", "0.5x" }, "--wild must be" },
    { "BpmZero", { "--input", "IN", "--output", "OUT", "--bpm", "0" }, "--bpm must be" },
    { "BpmInfinite", { "--input", "IN", "--output", "OUT", "--bpm", "inf" }, "--bpm must be" },
    { "BlockZero", { "--input", "IN", "--output", "OUT", "--block", "0" }, "--block must be" },
    { "BlockHuge", { "--input", "IN", "--output", "OUT", "--block", "1000000" }, "--block must be" },
    { "TailNegative", { "--input", "IN", "--output", "OUT", "--tail", "-1" }, "--tail must be" },
    { "AccidentsWithoutFolder", { "--input", "IN", "--accidents", "2" }, "needs --out-dir" },
    { "AccidentsWithFactory", { "--input", "IN", "--accidents", "2", "--out-dir", "FOLDER", "--factory", "1" }, "cannot be combined" },
    { "OutDirWithoutAccidents", { "--input", "IN", "--output", "OUT", "--out-dir", "FOLDER" }, "only with --accidents" },
    { "JobsZero", { "--input", "IN", "--accidents", "2", "--out-dir", "FOLDER", "--jobs", "0" }, "--jobs must be a whole number from 1 to 256" },
    { "JobsAboveRange", { "--input", "IN", "--accidents", "2", "--out-dir", "FOLDER", "--jobs", "257" }, "--jobs must be" },
    { "JobsNotANumber", { "--input", "IN", "--accidents", "2", "--out-dir", "FOLDER", "--jobs", "all" }, "--jobs must be" },
    { "BitsEight", { "--input", "IN", "--output", "OUT", "--bits", "8" }, "--bits must be 16, 24 or 32f, not '8'" },
    { "BitsIntegerThirtyTwo", { "--input", "IN", "--output", "OUT", "--bits", "32" }, "--bits must be 16, 24 or 32f" },
    { "BitsInOtherCase", { "--input", "IN", "--output", "OUT", "--bits", "32F" }, "--bits must be 16, 24 or 32f" },
    { "MissingInput", { "--input", "MISSING", "--output", "OUT" }, "cannot find input file" },
    { "InputIsAFolder", { "--input", "FOLDER", "--output", "OUT" }, "is a folder" },
    { "InputNotAWav", { "--input", "TEXT", "--output", "OUT" }, "is not a WAV file" },
    { "InputThreeChannels", { "--input", "THREE", "--output", "OUT" }, "has 3 channels" },
    { "InputDoubleFloat", { "--input", "DOUBLE", "--output", "OUT" }, "32-bit float samples" },
    { "OutputFolderMissing", { "--input", "IN", "--output", "NOFOLDER" }, "its folder does not exist" },
    { "OutputIsAFolder", { "--input", "IN", "--output", "FOLDER" }, "is a folder" },
    { "ReportFolderMissing", { "--input", "IN", "--output", "OUT", "--report", "NOFOLDER" }, "its folder does not exist" },
    { "ReportOverInput", { "--input", "IN", "--output", "OUT", "--report", "IN" }, "would overwrite the input" },
    { "FactoryAboveRange", { "--input", "IN", "--output", "OUT", "--factory", "12" }, "starting points" },
    { "FactoryNegative", { "--input", "IN", "--output", "OUT", "--factory", "-1" }, "starting points" },
    { "FactoryNotANumber", { "--input", "IN", "--output", "OUT", "--factory", "two" }, "--factory must be" },
    { "RecipeMissing", { "--input", "IN", "--output", "OUT", "--recipe", "NORECIPE" }, "cannot find recipe file" },
    { "RecipeNotXml", { "--input", "IN", "--output", "OUT", "--recipe", "GARBAGE" }, "does not parse as XML" },
    { "RecipeOtherRoot", { "--input", "IN", "--output", "OUT", "--recipe", "OTHERROOT" }, "not a Marovane recipe document" },
    { "RecipeRootInOtherCase", { "--input", "IN", "--output", "OUT", "--recipe", "LOWERCASE" }, "not a Marovane recipe document" },
};

// Combine crosses every row with both bool values. The name generator gives names such as
// NoArguments_OutputExists, which must be unique and contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Table, RenderToolFailure,
                          testing::Combine (testing::ValuesIn (failureCases), testing::Bool()),
                          [] (const auto& row)
                          {
                              return std::string (std::get<0> (row.param).label)
                                   + (std::get<1> (row.param) ? "_OutputExists" : "_NoOutput");
                          });

//==============================================================================
// Every readable encoding comes out as 32-bit float stereo at the input's rate, as long
// as the input plus trunc (tail x rate) frames; a mono file plays on both channels.
struct FormatCase
{
    const char* label;
    // Its channels and rate fields drive the expected output below; {} would mean the helper's
    // default spec.
    WavSpec wavFormat;
    float left, right;   // a mono file uses left only
};

// Prints the label alone in failure messages.
void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.label; }

// No extra state: the parameter alone selects the input format.
class RenderToolFormat : public RenderTool, public testing::WithParamInterface<FormatCase>
{
};

TEST_P (RenderToolFormat, WritesFloatStereoAtTheInputRate)
{
    const auto& c = GetParam();
    // Half a second at the file's own rate, for example 24000 frames at 48000 Hz.
    const int frames = c.wavFormat.rate / 2;
    makeConstant ("in.wav", c.wavFormat, frames, c.left, c.right);
    // A tail that never gives a whole number of frames, so rounding and truncation differ: at
    // 48000 Hz 0.2537 s is 12177.6 frames and must come out as 12177; at 8000 Hz 2029.6 must come
    // out as 2029.
    const double tail = 0.2537;

    const auto run = render ({ "--input", path ("in.wav"), "--output", path ("out.wav"), "--tail", juce::String (tail) });
    expectSilentSuccess (run);
    // Without --report nothing goes to the standard output.
    EXPECT_EQ (run.out, "");

    const auto audio = readWav (file ("out.wav"));
    ASSERT_TRUE (audio.has_value());
    EXPECT_EQ (audio->rate, (double) c.wavFormat.rate);
    // Whatever the input's bit depth, the output defaults to 32-bit float.
    EXPECT_EQ (audio->bits, 32);
    EXPECT_TRUE (audio->isFloat);
    // Stereo even for the mono rows.
    ASSERT_EQ (audio->samples.getNumChannels(), 2);
    // The length is input plus the truncated tail, for example 24000 + 12177 = 36177 at 48000 Hz.
    ASSERT_EQ (audio->samples.getNumSamples(), frames + (int) (tail * c.wavFormat.rate));

    // Disengaged, a constant settles at the output stage's value; the tail's silence
    // brings the output back to 0.
    const float right = c.wavFormat.channels == 1 ? c.left : c.right;
    // Taken at the last input frame, where the output stage has had the whole half second to
    // settle. The loud row's 2.0 and -3.0 clamp to ±1 and settle at ±0.9.
    EXPECT_NEAR (audio->samples.getSample (0, frames - 1), disengagedSettle (c.left), 2.0e-3f);
    EXPECT_NEAR (audio->samples.getSample (1, frames - 1), disengagedSettle (right), 2.0e-3f);
    // After a quarter second of silent tail the last sample must be back at 0, within 1e-6.
    EXPECT_NEAR (audio->samples.getSample (0, audio->samples.getNumSamples() - 1), 0.0f, 1.0e-6f);
    if (c.wavFormat.channels == 1)
    {
        // Every 97th frame is enough to catch a mono file that fed only one channel.
        for (int i = 0; i < audio->samples.getNumSamples(); i += 97)
            ASSERT_EQ (audio->samples.getSample (0, i), audio->samples.getSample (1, i)) << "frame " << i;
    }
}

// The 8-bit and 32-bit integer rows check that every readable integer depth is accepted, not just
// 16 and 24.
const FormatCase formatCases[] = {
    { "Int16Stereo44k", { 2, 44100, 16, false }, 0.5f, -0.25f },
    { "Int24Mono48k", { 1, 48000, 24, false }, 0.5f, 0.0f },
    { "Int32Stereo22k", { 2, 22050, 32, false }, -0.5f, 0.75f },
    { "Float32Mono96k", { 1, 96000, 32, true }, 0.5f, 0.0f },
    { "Float32StereoLoud", { 2, 44100, 32, true }, 2.0f, -3.0f },
    { "Int8Stereo8k", { 2, 8000, 8, false }, 0.5f, -0.5f },
};

// Test names are the labels, for example
// Table/RenderToolFormat.WritesFloatStereoAtTheInputRate/Int24Mono48k.
INSTANTIATE_TEST_SUITE_P (Table, RenderToolFormat, testing::ValuesIn (formatCases),
                          [] (const auto& row) { return std::string (row.param.label); });

//==============================================================================
// The passes and the cutting into blocks: disengaged, every output sample is the output
// stage applied to the input, so any frame dropped, repeated or shifted at a block edge,
// a swapped channel, or a render pass that does not continue the listening pass's state
// shows up sample for sample, whatever the block size.
struct StreamCase
{
    int block;
    float wild;   // above 0.85 the output stage smooths harder
};

// Prints both fields so a failing block size can be found from the message.
void PrintTo (const StreamCase& c, std::ostream* os) { *os << "block " << c.block << ", wild " << c.wild; }

class RenderToolStream : public RenderTool, public testing::WithParamInterface<StreamCase>
{
};

TEST_P (RenderToolStream, DisengagedOutputIsTheOutputStageOfBothPasses)
{
    const auto& c = GetParam();
    constexpr int frames = 20011;   // a prime: no block size divides it
    // A fixed seed, so every block size sees the same input and failures repeat.
    juce::Random random (77);
    // Interleaved: frame i's left sample is at 2i and its right at 2i + 1.
    std::vector<float> input ((size_t) frames * 2);
    for (auto& x : input)
        x = random.nextFloat() * 2.6f - 1.3f;   // beyond full scale too: the stage clamps
    // Index 1234 * 2 is the left channel of frame 1234; the model below turns it into 0 before
    // smoothing.
    input[1234 * 2] = std::numeric_limits<float>::quiet_NaN();   // a damaged sample plays as silence
    // 32-bit float, so values beyond ±1 and the NaN reach the tool unchanged.
    writeWav (file ("in.wav"), { 2, 44100, 32, true }, frames, [&] (int i, int ch) { return input[(size_t) (i * 2 + ch)]; });

    const auto run = render ({ "--input", path ("in.wav"), "--output", path ("out.wav"),
                               "--block", juce::String (c.block), "--wild", juce::String (c.wild) });
    expectSilentSuccess (run);
    const auto audio = readWav (file ("out.wav"));
    ASSERT_TRUE (audio.has_value());
    // No --tail is given, and the output has exactly the input's length, so the default tail adds
    // no frames.
    ASSERT_EQ (audio->samples.getNumSamples(), frames);

    // The smoothing factor switches at 0.85, which itself still takes 0.60. Only the 0.9 row uses
    // 0.35.
    const float k = c.wild <= 0.85f ? 0.60f : 0.35f;
    for (int ch = 0; ch < 2; ++ch)
    {
        // The model's smoother starts from 0 on each channel, as the tool's is expected to at the
        // start of the listening pass.
        float smooth = 0.0f;
        int mismatches = 0;
        // The model runs the whole input twice and carries the smoother across. Only the second
        // pass is compared, so the render pass must continue from the state the listening pass
        // left.
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < frames; ++i)
            {
                float x = input[(size_t) (i * 2 + ch)];
                x = std::isfinite (x) ? x : 0.0f;
                // A one-pole step toward the clamped input: with k = 0.6, smooth = 0 and x = 1.3,
                // the clamp gives 1 and smooth becomes 0.6.
                smooth += (juce::jlimit (-1.0f, 1.0f, x) - smooth) * k;
                const float expected = juce::jlimit (-0.9f, 0.9f, std::tanh (0.84f * smooth) / 0.6858091f);
                // mismatches is counted only when a sample is off, thanks to short-circuiting.
                // Only the first three per channel are reported, to keep the log readable; any
                // mismatch already fails the test.
                if (pass == 1 && std::abs (audio->samples.getSample (ch, i) - expected) > 1.0e-5f && mismatches++ < 3)
                    ADD_FAILURE() << "channel " << ch << " frame " << i << ": " << audio->samples.getSample (ch, i)
                                  << " instead of " << expected;
            }
    }
}

// Block 1 makes every frame a block edge; 333 and 512 leave partial last blocks; 65536 exceeds the
// 20011 frames, so the whole file is one block. Only the 512 row crosses into the harder
// smoothing.
INSTANTIATE_TEST_SUITE_P (Blocks, RenderToolStream,
                          testing::Values (StreamCase { 1, 0.58f }, StreamCase { 333, 0.58f }, StreamCase { 512, 0.9f },
                                           StreamCase { 4096, 0.58f }, StreamCase { 65536, 0.58f }),
                          [] (const auto& row)
                          {
                              // Names such as Block512Wild90. The wild amount is multiplied by 100
                              // and cut to an integer.
                              return "Block" + std::to_string (row.param.block) + "Wild" + std::to_string ((int) (row.param.wild * 100));
                          });

//==============================================================================
TEST_F (RenderTool, ReportWithoutActionShowsTheSnappedWildAmountAndEveryField)
{
    makeLoop();
    // 0.583 is not on the slider's 0.01 grid, so the report has to show it snapped.
    const auto run = render ({ "--input", path ("loop.wav"), "--output", path ("out.wav"),
                               "--wild", "0.583", "--report", path ("report.json") });
    expectSilentSuccess (run);

    const auto text = file ("report.json").loadFileAsString();
    // The slider's 0.01 steps, then single precision written with 9 significant digits.
    EXPECT_TRUE (text.contains ("\"wild\": 0.579999983")) << text;

    const auto report = parseJson (text);
    auto* analysis = report["analysis"].getDynamicObject();
    auto* recipe = report["recipe"].getDynamicObject();
    ASSERT_NE (analysis, nullptr);
    ASSERT_NE (recipe, nullptr);
    // Whole-number values may come back from the JSON parser as int, so both kinds count as
    // numeric here.
    for (const char* key : { "recentRms", "recentPeak", "onsetDensity", "relativeFlux", "stereoWidth", "fluxLevel",
                             "repetition", "sparseness", "keyConfidence" })
        EXPECT_TRUE (analysis->getProperty (key).isDouble() || analysis->getProperty (key).isInt()) << key;
    for (const char* key : { "rhythmicSource", "sustainedSource", "keyMinor" })
        EXPECT_TRUE (analysis->getProperty (key).isBool()) << key;
    EXPECT_TRUE (analysis->getProperty ("keyRoot").isInt());
    // 9 numeric, 3 boolean and keyRoot make 13, so the analysis holds these fields and nothing
    // else.
    EXPECT_EQ (analysis->getProperties().size(), 13);

    // No action: the effect stays disengaged with the default recipe.
    const MarovaneAudioProcessor::Recipe defaults;
    // Compared as int64 because the seed is unsigned 32-bit and may not fit an int.
    EXPECT_EQ ((juce::int64) recipe->getProperty ("seed"), (juce::int64) defaults.seed);
    EXPECT_EQ ((int) recipe->getProperty ("primary"), defaults.primary);
    EXPECT_EQ ((int) recipe->getProperty ("count"), defaults.count);
    EXPECT_EQ ((int) recipe->getProperty ("sliceDiv"), defaults.sliceDiv);
    EXPECT_EQ ((bool) recipe->getProperty ("cloud"), defaults.cloud);
    // Only five of the recipe's fields are compared with the defaults, but the count pins down
    // that there are no more and no fewer than 13.
    EXPECT_EQ (recipe->getProperties().size(), 13);
    EXPECT_EQ (report["status"].toString(), "LISTENING...");
    EXPECT_EQ (report["presetName"].toString(), "ADAPTIVE");
    for (const char* key : { "source", "chain", "key" })
        EXPECT_TRUE (report[key].isString()) << key;
}

TEST_F (RenderTool, ReportOnStandardOutputMatchesTheReportFile)
{
    makeLoop();
    const juce::StringArray common { "--input", path ("loop.wav"), "--seed", "99", "--bpm", "96" };

    // Both runs share the same input, seed and tempo and differ only in where the report and audio
    // go.
    auto toFile = common;
    toFile.addArray ({ "--output", path ("a.wav"), "--report", path ("report.json") });
    expectSilentSuccess (render (toFile));

    auto toStdout = common;
    // "-" sends the report to the standard output instead of a file.
    toStdout.addArray ({ "--output", path ("b.wav"), "--report", "-" });
    const auto run = render (toStdout);
    expectSilentSuccess (run);

    // Byte-for-byte equality: the report's text does not depend on where it is written.
    EXPECT_EQ (run.out, file ("report.json").loadFileAsString());
    // Where the report goes must not change the audio.
    EXPECT_TRUE (file ("a.wav").hasIdenticalContentTo (file ("b.wav")));
}

TEST_F (RenderTool, FactoryStartingPointIsReported)
{
    makeLoop();
    // The starting point brings its own wild amount, whatever --wild said before it.
    const auto run = render ({ "--input", path ("loop.wav"), "--output", path ("out.wav"),
                               "--wild", "0.1", "--factory", "11", "--report", "-" });
    expectSilentSuccess (run);

    const auto report = parseJson (run.out);
    const auto recipe = report["recipe"];
    EXPECT_EQ (report["presetName"].toString(), "Controlled Chaos");
    EXPECT_EQ (report["status"].toString(), "FACTORY STARTING POINT: Controlled Chaos");
    EXPECT_EQ (report["chain"].toString(), "FRACTURE > MEMORY > SPACE > CLOUD > SHIMMER");
    // 0.78 comes from starting point 11, not from the 0.1 given before it.
    EXPECT_FLOAT_EQ ((float) (double) report["wild"], 0.78f);
    // Starting point n gets seed n * 7919 + 5308416; for 11 that is 5395525.
    // EmptyInputRendersTheTailAndStillTakesTheRecipeOver relies on the same formula.
    EXPECT_EQ ((juce::int64) recipe["seed"], 11 * 7919 + 5308416);
    EXPECT_EQ ((int) recipe["primary"], 6);
    EXPECT_EQ ((int) recipe["secondary"], 8);
    EXPECT_EQ ((int) recipe["tertiary"], 5);
    EXPECT_EQ ((int) recipe["count"], 3);
    EXPECT_EQ ((int) recipe["sliceDiv"], 12);
    EXPECT_EQ ((int) recipe["rotation"], 1);
    // With the wild amount 0.78: 0.16 * 0.78 + 0.54 = 0.6648.
    EXPECT_NEAR ((double) recipe["mix"], 0.16 * 0.78 + 0.54, 1.0e-6);
    EXPECT_TRUE ((bool) recipe["cloud"]);
    EXPECT_TRUE ((bool) recipe["shimmer"]);
    EXPECT_FALSE ((bool) recipe["fluke"]);
}

TEST_F (RenderTool, SeededAccidentIsReproducibleAndEngaged)
{
    makeLoop();
    // Renders one seed into name.wav and name.json and returns the parsed report, so two runs can
    // be compared both as files and field by field.
    const auto renderSeed = [this] (const juce::String& seed, const juce::String& name)
    {
        const auto run = render ({ "--input", path ("loop.wav"), "--output", path (name + ".wav"), "--seed", seed,
                                   "--wild", "0.7", "--tail", "1", "--report", path (name + ".json") });
        expectSilentSuccess (run);
        return parseJson (file (name + ".json").loadFileAsString());
    };

    // 4294967295 is 2^32 - 1, the highest seed the tool accepts.
    const auto first = renderSeed ("4294967295", "first");
    renderSeed ("4294967295", "again");
    // The same input and tail with no action, as the unprocessed reference.
    expectSilentSuccess (render ({ "--input", path ("loop.wav"), "--output", path ("dry.wav"), "--tail", "1" }));

    EXPECT_TRUE (file ("first.wav").hasIdenticalContentTo (file ("again.wav")));
    // The report must repeat too, not just the audio.
    EXPECT_EQ (file ("first.json").loadFileAsString(), file ("again.json").loadFileAsString());
    EXPECT_FALSE (file ("first.wav").hasIdenticalContentTo (file ("dry.wav"))) << "the accident was not heard";

    EXPECT_EQ ((juce::int64) first["recipe"]["seed"], (juce::int64) 4294967295);   // unsigned, all 32 bits
    EXPECT_EQ (first["status"].toString(), "NEW ACCIDENT READY");
    EXPECT_EQ (first["presetName"].toString(), "ADAPTIVE");
    EXPECT_FLOAT_EQ ((float) (double) first["wild"], 0.7f);
    EXPECT_EQ ((int) first["recipe"]["count"], 3);   // the wild amount 0.7 chains three strategies
    EXPECT_TRUE (first["chain"].toString().isNotEmpty());
}

TEST_F (RenderTool, RecipeFileLoadsUnderItsFileName)
{
    makeLoop();
    // Written by hand, as another tool might: the name inside differs from the file's,
    // the flags are words, and the wild amount is out of range.
    file ("My Accident.marovane").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<MAROVANE_ACCIDENT name=\"Something Else\" dna=\"yes\" seed=\"-2\" primary=\"3\" secondary=\"7\" "
        "tertiary=\"1\" count=\"9\" mix=\"0.7\" intensity=\"0.5\" feedback=\"0.2\" sliceDiv=\"16\" rotation=\"5\" "
        "cloud=\"true\" shimmer=\"0\" fluke=\"1\" wild=\"2\"/>\n");

    const auto run = render ({ "--input", path ("loop.wav"), "--output", path ("out.wav"),
                               "--recipe", path ("My Accident.marovane"), "--report", "-" });
    expectSilentSuccess (run);
    const auto report = parseJson (run.out);
    const auto recipe = report["recipe"];

    // The name comes from the file name without its extension; the name attribute "Something Else"
    // is ignored.
    EXPECT_EQ (report["presetName"].toString(), "My Accident");
    EXPECT_EQ (report["status"].toString(), "STARTING POINT LOADED: My Accident");
    // wild = "2" is held at 1.
    EXPECT_FLOAT_EQ ((float) (double) report["wild"], 1.0f);
    // seed = "-2" is read as an unsigned 32-bit value: 2^32 - 2 = 4294967294.
    EXPECT_EQ ((juce::int64) recipe["seed"], (juce::int64) 4294967294);
    EXPECT_EQ ((int) recipe["primary"], 3);
    EXPECT_EQ ((int) recipe["secondary"], 7);
    EXPECT_EQ ((int) recipe["tertiary"], 1);
    // count = "9" comes out as 3.
    EXPECT_EQ ((int) recipe["count"], 3);
    EXPECT_EQ ((int) recipe["sliceDiv"], 16);
    EXPECT_EQ ((int) recipe["rotation"], 5);
    EXPECT_FLOAT_EQ ((float) (double) recipe["mix"], 0.7f);
    // The flags accept the word "true" and the digits "1" and "0".
    EXPECT_TRUE ((bool) recipe["cloud"]);
    EXPECT_FALSE ((bool) recipe["shimmer"]);
    EXPECT_TRUE ((bool) recipe["fluke"]);
}

TEST_F (RenderTool, AccidentsAreSingleSeedRendersWithLoadableRecipes)
{
    makeLoop();
    // Three accidents from seed 100, each with half a second of tail; the combined report goes
    // outside the set folder.
    const auto run = render ({ "--input", path ("loop.wav"), "--accidents", "3", "--out-dir", path ("set"),
                               "--seed", "100", "--tail", "0.5", "--report", path ("set.json") });
    expectSilentSuccess (run);
    // Exactly ten names: a recipe, a picture and a render for each accident, plus one index page.
    EXPECT_EQ (listing (file ("set")), juce::StringArray ({ "accident-01.marovane", "accident-01.png", "accident-01.wav",
                                                            "accident-02.marovane", "accident-02.png", "accident-02.wav",
                                                            "accident-03.marovane", "accident-03.png", "accident-03.wav",
                                                            "index.html" }));

    // A real processor reads the written recipes, so they must load exactly as a saved recipe
    // would.
    MarovaneAudioProcessor reader;
    for (int i = 1; i <= 3; ++i)
    {
        SCOPED_TRACE (i);
        // "accident-0" plus the number only matches the two-digit names for 1 to 9.
        const auto name = "accident-0" + juce::String (i);
        const auto xml = juce::XmlDocument::parse (file ("set").getChildFile (name + ".marovane"));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("name"), name);
        MarovaneAudioProcessor::Recipe recipe;
        // Set to values the file must overwrite: a recipe that failed to set them would fail the
        // checks below.
        float wild = 0.0f;
        bool dna = true;
        ASSERT_TRUE (reader.recipeFromXml (*xml, recipe, wild, dna));
        // The first accident takes --seed itself and each next one adds 1: 100, 101, 102.
        EXPECT_EQ (recipe.seed, (uint32_t) (99 + i));
        // No --wild is given, so each recipe carries 0.58.
        EXPECT_FLOAT_EQ (wild, 0.58f);
        EXPECT_FALSE (dna);
        // The standard output names each rendered file with its seed, one entry per accident.
        EXPECT_TRUE (run.out.contains (file ("set").getChildFile (name + ".wav").getFullPathName() + ": seed " + juce::String (99 + i)));
    }

    const auto report = parseJson (file ("set.json").loadFileAsString());
    ASSERT_TRUE (report["accidents"].isArray());
    ASSERT_EQ (report["accidents"].size(), 3);
    // Index 1 is the second accident, seed 101.
    EXPECT_EQ ((juce::int64) report["accidents"][1]["recipe"]["seed"], 101);
    EXPECT_EQ (report["accidents"][1]["file"].toString(), path ("set/accident-02.wav"));

    // The second accident is exactly what a single render with its seed gives.
    expectSilentSuccess (render ({ "--input", path ("loop.wav"), "--output", path ("single.wav"),
                                   "--seed", "101", "--tail", "0.5" }));
    // Byte-for-byte equal to a plain single render with seed 101 and the same tail.
    EXPECT_TRUE (file ("single.wav").hasIdenticalContentTo (file ("set/accident-02.wav")));
}

TEST_F (RenderTool, EmptyInputRendersTheTailAndStillTakesTheRecipeOver)
{
    // Zero frames, but a valid header at 48000 Hz.
    writeWav (file ("empty.wav"), { 2, 48000, 24, false }, 0, [] (int, int) { return 0.0; });

    const auto run = render ({ "--input", path ("empty.wav"), "--output", path ("tail.wav"), "--tail", "0.5",
                               "--factory", "0", "--report", "-" });
    expectSilentSuccess (run);
    const auto audio = readWav (file ("tail.wav"));
    ASSERT_TRUE (audio.has_value());
    // Only the tail: 0.5 * 48000 = 24000 frames.
    EXPECT_EQ (audio->samples.getNumSamples(), 24000);

    // No frames at all: still one (empty) block, so the report shows the loaded recipe.
    const auto none = render ({ "--input", path ("empty.wav"), "--output", path ("none.wav"), "--factory", "3", "--report", "-" });
    expectSilentSuccess (none);
    const auto nothing = readWav (file ("none.wav"));
    ASSERT_TRUE (nothing.has_value());
    EXPECT_EQ (nothing->samples.getNumSamples(), 0);
    // 3 * 7919 + 5308416 = 5332173, the seed of starting point 3.
    EXPECT_EQ ((juce::int64) parseJson (none.out)["recipe"]["seed"], 3 * 7919 + 5308416);
}

TEST_F (RenderTool, CutOffRecordingPlaysTheFramesItHolds)
{
    // The header claims ten times the frames the file holds, as a recorder that crashed
    // before fixing its header leaves it.
    writeWav (file ("cut.wav"), { 2, 44100, 16, false }, 4410, [] (int, int) { return 0.5; }, 44100);

    // No --tail, so the output should hold only the frames actually present.
    const auto run = render ({ "--input", path ("cut.wav"), "--output", path ("out.wav") });
    // A truncated file is a warning, not a failure.
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.err.contains ("shorter than its header says")) << run.err;
    const auto audio = readWav (file ("out.wav"));
    ASSERT_TRUE (audio.has_value());
    // The 4410 frames actually present, not the 44100 the header claims.
    EXPECT_EQ (audio->samples.getNumSamples(), 4410);
}

TEST_F (RenderTool, InterruptedRenderLeavesNothingBehind)
{
    // One second of input and an existing out.wav, whose content must survive the interruption.
    makeConstant ("in.wav", {}, 44100, 0.5f, 0.5f);
    ASSERT_TRUE (file ("out.wav").replaceWithText ("an earlier render"));
    const auto before = listing (work);

    // An hour of tail: the render is still running when the signal comes.
    const auto pid = spawnTool (renderTool, { "--input", path ("in.wav"), "--output", path ("out.wav"), "--tail", "3600" }, capture);
    ASSERT_GT (pid, 0);
    // Wait until the staged output exists, so the render is under way.
    for (int i = 0; i < 1000 && listing (work).size() == before.size(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_GT (listing (work).size(), before.size()) << "no staged output appeared";
    // SIGINT, as from Ctrl-C in a terminal.
    kill (pid, SIGINT);
    const auto run = finishTool (pid, capture);

    // 130 is 128 + 2, the shell's usual status for a process ended by SIGINT.
    EXPECT_EQ (run.exitCode, 130);
    EXPECT_TRUE (run.err.contains ("interrupted")) << run.err;
    // The staged file must be gone, leaving the folder exactly as it was.
    EXPECT_EQ (listing (work), before);
    // The earlier output keeps its content.
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "an earlier render");
}

TEST_F (RenderTool, HelpDocumentsEveryOptionWithAnExample)
{
    const auto run = render ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.err, "");
    // Fourteen options, each of which must appear somewhere in the help text.
    for (const char* option : { "--input", "--output", "--seed", "--factory", "--recipe", "--wild", "--bpm", "--block",
                                "--tail", "--report", "--accidents", "--out-dir", "--jobs", "--bits" })
        EXPECT_TRUE (run.out.contains (option)) << option;
    EXPECT_TRUE (run.out.contains ("Examples:"));
    EXPECT_TRUE (run.out.contains ("TPDF dither")) << "--help says how 16 bits are made";
}

// --help and --version answer at once, whatever else is on the line (GNU's convention, which
// help2man relies on): nothing is read or written, and the exit status is 0.
TEST_F (RenderTool, HelpAndVersionAnswerWhateverElseIsOnTheLine)
{
    // firstLine is compared only as a prefix of the first line of output.
    struct Row { juce::StringArray args; const char* firstLine; };
    // The second row names an input that does not exist and the fourth an unknown option: neither
    // may produce an error, because --version or -h answers first.
    const Row rows[] = {
        { { "--version" }, "marovane-render (Marovane) " MAROVANE_VERSION },
        { { "--input", "missing.wav", "--version" }, "marovane-render (Marovane) " MAROVANE_VERSION },
        { { "--help" }, "Usage: marovane-render --input IN.wav --output OUT.wav" },
        { { "-h", "--no-such-option" }, "Usage: marovane-render --input IN.wav --output OUT.wav" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.args.joinIntoString (" "));
        // Taken per row, so each run is checked on its own for writing nothing.
        const auto before = listing (work);
        const auto run = render (row.args);
        EXPECT_EQ (run.exitCode, 0);
        EXPECT_EQ (run.err, "");
        // The version line ends with the build's MAROVANE_VERSION; only the first line is checked,
        // so the rest of the output may vary.
        EXPECT_TRUE (run.out.upToFirstOccurrenceOf ("\n", false, false).startsWith (row.firstLine)) << run.out;
        EXPECT_EQ (listing (work), before);
    }
}
} // namespace
