/*
 * Turns the program's argument list into a checked RenderOptions, and supplies the --help and
 * --version texts. parseRenderOptions works in three passes. The first scan lets -h, --help or
 * --version win over everything else. The second pairs each known option with the single argument
 * after it in a map. Then a series of checks reads that map, converts each value with the strict
 * parsers here and fills the options. The first problem found ends parsing, leaving a one-line
 * message in ParsedOptions::error and the options only partly filled; files are named here but
 * never opened.
 */
#include "RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

namespace marovane::render
{
namespace
{
/** Whole numbers are written in plain decimal digits only: "12", never "+12", " 12" or "1e3". */
std::optional<uint64_t> parseUnsigned (const juce::String& text, uint64_t maximum)
{
    // The length test bounds the loop before any arithmetic: 20 digits covers the largest 64-bit
    // value. Signs, spaces, points and exponents all fail containsOnly.
    if (text.isEmpty() || text.length() > 20 || ! text.containsOnly ("0123456789"))
        return std::nullopt;

    uint64_t value = 0;
    for (auto c : text)
    {
        const auto digit = (uint64_t) (c - '0');
        // Refuses before value * 10 + digit can pass maximum, so the sum never overflows. With
        // maximum 65536, "65536" ends with value 6553 against (65536 - 6) / 10 = 6553 and passes;
        // "65537" meets (65536 - 7) / 10 = 6552 and fails.
        if (value > (maximum - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<int64_t> parseSigned (const juce::String& text)
{
    // Only a leading minus counts as a sign, and the magnitude is capped at the largest 32-bit
    // signed value, so the result fits an int from -2147483647 to 2147483647. A lone "-" leaves an
    // empty magnitude and fails; "-0" gives 0.
    const bool negative = text.startsWithChar ('-');
    const auto magnitude = parseUnsigned (negative ? text.substring (1) : text,
                                          (uint64_t) std::numeric_limits<int32_t>::max());
    if (! magnitude)
        return std::nullopt;
    return negative ? -(int64_t) *magnitude : (int64_t) *magnitude;
}

/** A finite decimal number, nothing before or after it. */
std::optional<double> parseReal (const juce::String& text)
{
    // std::strtod would skip leading whitespace by itself, so it is refused here; trailing text is
    // caught by the end pointer below.
    if (text.isEmpty() || juce::CharacterFunctions::isWhitespace (text[0]))
        return std::nullopt;

    const auto utf8 = text.toStdString();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod (utf8.c_str(), &end);
    // Three refusals: characters left after the number ("1.5x"), a value outside double's range
    // (ERANGE), and the infinities or NaN that strtod accepts as words such as "inf".
    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

juce::String quoted (const juce::String& s) { return "'" + s + "'"; }

// Relative paths resolve against the working directory at parse time.
juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace

float snapWildLikeSlider (double value)
{
    // juce::Slider snaps to its interval from the range start, then limits to the range.
    constexpr double interval = 0.01;
    // Rounds to the nearest step by adding half a step before flooring: 0.587 / 0.01 = 58.7, plus
    // 0.5 is 59.2, floored to 59, giving 0.59.
    const double snapped = interval * std::floor (value / interval + 0.5);
    return (float) juce::jlimit (0.0, 1.0, snapped);
}

ParsedOptions parseRenderOptions (const juce::StringArray& args)
{
    ParsedOptions parsed;
    auto& o = parsed.options;

    // Every argument is scanned, value positions included, before anything is checked, so help or
    // version is honoured even when the rest of the line is wrong; whichever comes first wins.
    for (const auto& a : args)
    {
        if (a == "--help" || a == "-h")
        {
            o.help = true;
            return parsed;
        }
        if (a == "--version")
        {
            o.version = true;
            return parsed;
        }
    }

    // Returns a copy of parsed with the message set, so each check can end parsing in one return.
    const auto fail = [&parsed] (const juce::String& message)
    {
        parsed.error = message;
        return parsed;
    };

    // Every option takes exactly one value.
    static const juce::StringArray known { "--input", "--output", "--seed", "--factory", "--recipe",
                                           "--wild", "--bpm", "--block", "--tail", "--report",
                                           "--accidents", "--out-dir", "--jobs", "--bits" };
    // A std::map, so a repeated option is caught by count.
    std::map<juce::String, juce::String> values;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& name = args[i];
        if (! known.contains (name))
            return fail (name.startsWith ("-") ? "unknown option " + quoted (name)
                                               : "unexpected argument " + quoted (name));
        if (values.count (name) != 0)
            return fail ("option " + name + " is given twice");
        // Only a following "--" is taken for the next option; a single dash passes as a value, so
        // "--factory -3" and "--report -" still parse.
        if (i + 1 >= args.size() || args[i + 1].startsWith ("--"))
            return fail ("option " + name + " needs a value");
        values[name] = args[++i];
    }

    const auto has = [&values] (const char* name) { return values.count (name) != 0; };
    // values.at throws for an absent name, so each use below follows a has check or a check that
    // made the option required.
    const auto value = [&values] (const char* name) { return values.at (name); };
    // A count from 1 to highest; `unit` names what is counted in the message, if it helps.
    const auto count = [&] (const char* name, int highest, const char* unit, int& target)
    {
        // Zero parses but is refused with the same message as a value above highest, for example
        // "--block must be a whole number of samples from 1 to 65536, not '0'". On failure the
        // error is already in parsed, and the caller simply returns parsed.
        const auto n = parseUnsigned (value (name), (uint64_t) highest);
        if (! n || *n < 1)
        {
            parsed.error = juce::String (name) + " must be a whole number" + unit + " from 1 to " + juce::String (highest)
                         + ", not " + quoted (value (name));
            return false;
        }
        target = (int) *n;
        return true;
    };

    if (! has ("--input"))
        return fail ("missing --input IN.wav");
    if (value ("--input").isEmpty())
        return fail ("--input needs a file name");
    o.input = fileFromArgument (value ("--input"));

    if (has ("--seed"))
    {
        // The full 32-bit range is allowed, 0 included; the optional field tells an absent seed
        // from seed 0.
        const auto seed = parseUnsigned (value ("--seed"), std::numeric_limits<uint32_t>::max());
        if (! seed)
            return fail ("--seed must be a whole number from 0 to 4294967295, not " + quoted (value ("--seed")));
        o.seed = (uint32_t) *seed;
        o.action = RenderOptions::Action::seed;
    }

    if (has ("--factory"))
    {
        const auto index = parseSigned (value ("--factory"));
        if (! index)
            return fail ("--factory must be a whole number (a starting point index), not " + quoted (value ("--factory")));
        o.factoryIndex = (int) *index;   // its range is the processor's list, checked once it exists
        o.action = RenderOptions::Action::factory;
    }

    if (has ("--recipe"))
    {
        if (value ("--recipe").isEmpty())
            return fail ("--recipe needs a file name");
        o.recipeFile = fileFromArgument (value ("--recipe"));
        o.action = RenderOptions::Action::recipe;
    }

    // Each of the three sets action as it is read, so the last one seen would win; checking after
    // all three makes giving more than one an error instead.
    if ((int) has ("--seed") + (int) has ("--factory") + (int) has ("--recipe") > 1)
        return fail ("--seed, --factory and --recipe exclude each other: give one action");

    if (has ("--wild"))
    {
        const auto wild = parseReal (value ("--wild"));
        // The range is checked on the raw number before snapping, so 1.004 is refused rather than
        // rounded to 1.
        if (! wild || *wild < 0.0 || *wild > 1.0)
            return fail ("--wild must be a number from 0 to 1, not " + quoted (value ("--wild")));
        o.wild = snapWildLikeSlider (*wild);
    }

    if (has ("--bpm"))
    {
        const auto bpm = parseReal (value ("--bpm"));
        // Only a lower bound is enforced here.
        if (! bpm || *bpm <= 0.0)
            return fail ("--bpm must be a tempo above 0, not " + quoted (value ("--bpm")));
        o.bpm = *bpm;
    }

    if (has ("--block") && ! count ("--block", maxBlockSize, " of samples", o.blockSize))
        return parsed;

    if (has ("--tail"))
    {
        const auto tail = parseReal (value ("--tail"));
        if (! tail || *tail < 0.0 || *tail > maxTailSeconds)
            return fail ("--tail must be a number of seconds from 0 to " + juce::String ((int) maxTailSeconds)
                         + ", not " + quoted (value ("--tail")));
        o.tailSeconds = *tail;
    }

    if (has ("--report"))
    {
        const auto report = value ("--report");
        if (report.isEmpty())
            return fail ("--report needs a file name, or - for the standard output");
        if (report == "-")
            o.reportToStdout = true;
        else
            o.reportFile = fileFromArgument (report);
    }

    // The default is the core count limited to 1..maxJobs, set first so an explicit --jobs
    // replaces it; --jobs is parsed even without --accidents.
    o.jobs = juce::jlimit (1, maxJobs, juce::SystemStats::getNumCpus());
    if (has ("--jobs") && ! count ("--jobs", maxJobs, "", o.jobs))
        return parsed;

    if (has ("--bits"))
    {
        static const std::map<juce::String, SampleFormat> formats {
            { "16", SampleFormat::int16 }, { "24", SampleFormat::int24 }, { "32f", SampleFormat::float32 }
        };
        // Matching is on exact text, so "32" or "24 " is refused.
        const auto format = formats.find (value ("--bits"));
        if (format == formats.end())
            return fail ("--bits must be 16, 24 or 32f, not " + quoted (value ("--bits")));
        o.format = format->second;
    }

    if (has ("--accidents"))
    {
        // The count is checked first, so a bad K is reported before the pairing rules.
        if (! count ("--accidents", maxAccidents, "", o.accidents))
            return parsed;

        // A batch writes into a folder and draws every accident from a seed. So it needs
        // --out-dir, refuses --output, --factory and --recipe, and still allows --seed as its
        // first seed.
        if (! has ("--out-dir") || value ("--out-dir").isEmpty())
            return fail ("--accidents needs --out-dir DIR to write its files into");
        if (has ("--output"))
            return fail ("--accidents writes its files into --out-dir; leave out --output");
        if (has ("--factory") || has ("--recipe"))
            return fail ("--accidents draws accidents from seeds; it cannot be combined with --factory or --recipe");
        o.outDir = fileFromArgument (value ("--out-dir"));
    }
    else
    {
        // Without --accidents the command is a single render: --output is required and --out-dir
        // has no use.
        if (has ("--out-dir"))
            return fail ("--out-dir is used only with --accidents K");
        if (! has ("--output"))
            return fail ("missing --output OUT.wav");
        if (value ("--output").isEmpty())
            return fail ("--output needs a file name");
        o.output = fileFromArgument (value ("--output"));
    }

    return parsed;
}

// The version macro is joined to the surrounding literals at compile time, so it must expand to a
// string literal.
juce::String renderVersion()
{
    // The first line is what help2man reads as the program's name and version.
    return "marovane-render (Marovane) " MAROVANE_VERSION "\n"
           "Copyright (C) 2026 Veskaro Audio\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

// A raw string literal: line breaks and indentation are printed exactly as written.
juce::String renderUsage()
{
    // GNU layout, which help2man turns into the manual page: the usage lines first ("or:"
    // for the second form), option lines indented, section headings in column 0.
    return R"(Usage: marovane-render --input IN.wav --output OUT.wav [--seed N | --factory N | --recipe FILE.marovane] [OPTION]...
  or:  marovane-render --input IN.wav --accidents K --out-dir DIR [--seed N] [--jobs N] [OPTION]...
Play a WAV file through Marovane offline, as a host would.

What happens, in order:
 1. IN is read (WAV: 8/16/24/32-bit integer or 32-bit float, any sample rate,
 mono or stereo; mono is played on both channels). The plug-in is prepared at
 IN's rate and fed blocks of --block samples; the host tempo is --bpm.

 2. --wild sets the SAFE..WILD amount as the window's slider does (0..1, steps
 of 0.01).

 3. Listening pass: IN is played through once with the effect disengaged, so
 the plug-in's phrase memory hears the material. That output is discarded.

 4. The action, like pressing a button in the window:
  --seed N          MAKE IT HAPPEN, drawing the accident from seed N (0..4294967295)
                    instead of the clock, so the same command gives the same result
  --factory N       load factory starting point N (0..11)
  --recipe FILE     load a saved Accident or starting point (.marovane file)
  (none)            the effect stays disengaged

 5. Render pass: IN is played again (memory and state carry on), followed by
 --tail seconds of silence, and all of it is written to OUT as a stereo WAV at
 IN's sample rate, in the sample format of --bits.

Options:
  --input IN.wav      the source audio
  --output OUT.wav    where the render goes; an existing file is replaced only once
                      the render has succeeded
  --seed N            see step 4; with --accidents, the first seed
  --factory N         see step 4
  --recipe FILE       see step 4
  --wild X            SAFE (0) .. WILD (1); default: the plug-in's own 0.58. A
                      starting point or a recipe file brings its own amount
  --bpm X             host tempo in beats per minute (default 120; the plug-in uses 40..240)
  --block N           samples per block, 1..65536 (default 512)
  --tail SECONDS      silence rendered after the input, 0..3600 (default 0)
  --bits 16|24|32f    sample format of every WAV written (default 32f):
                        32f  32-bit float, the plug-in's samples exactly
                        24   24-bit integer, each sample rounded to the nearest step
                        16   16-bit integer with TPDF dither (the sum of two uniform
                             random values, +-1 step at most), drawn from a generator
                             seeded with the recipe's seed, so a render is reproducible
                      A sample beyond full scale is held at the largest value and
                      counted in the report's warnings, never wrapped around
  --report FILE|-     write a JSON report (analysis, recipe, wild amount, source,
                      chain, key, status line, preset name, warnings) to FILE, or to
                      the standard output with -
  --accidents K       render K accidents (1..999), with seeds N, N+1, ... (N from
                      --seed, else random); each is rendered from a fresh plug-in,
                      exactly as a single --seed render of that seed would be
  --out-dir DIR       where --accidents writes accident-01.wav, accident-02.wav, ...,
                      each with its recipe beside it as accident-01.marovane (copy
                      those into the plug-in's Accidents folder to load them there)
                      and a waveform picture accident-01.png, and index.html: a
                      contact sheet with one row per accident (number, chain, seed,
                      wild amount, source, key, input and output waveforms, a player
                      and the recipe file) that opens in any browser, offline
  --jobs N            accidents of --accidents rendered at once, 1..256 (default:
                      the number of cores), each by a plug-in of its own; every file
                      is the same whatever N is, and 1 renders them one after
                      another in order (a single render is always one job)
  -h, --help          display this help and exit
      --version       output version information and exit

Exit status:
 0 on success; 1 when some accidents of --accidents failed (each is named on the
 standard error; the finished ones are kept and listed); 2 when the command line,
 an input or an output is not usable (a one-line message on the standard error
 says why, and nothing is written); 130 when interrupted (nothing of an
 unfinished render is kept).

The report:
 a JSON object per render (for --accidents, {"accidents": [...]}, one per
 finished accident, with "file" and "recipeFile" added); its members are
 described in docs/render-report.schema.json.

Examples:
  marovane-render --input loop.wav --output loop-accident.wav --seed 1234 --wild 0.7 --bpm 96 --tail 4 --bits 24 --report -
  marovane-render --input loop.wav --accidents 40 --out-dir takes --seed 1 --bits 16

Report bugs to: support@veskaro.audio
Marovane home page: <https://veskaro.audio>
)";
}
} // namespace marovane::render
