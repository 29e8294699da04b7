#pragma once

// Shared by the recipe document, plug-in state, preset library and slot export tests.

#include "PluginProcessor.h"
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace persistence_test
{
using Recipe = MarovaneAudioProcessor::Recipe;
using marovane::test::setEngaged;

inline std::string describe (const Recipe& r)
{
    return juce::String::formatted ("{seed %u, %d %d %d, count %d, mix %g, intensity %g, feedback %g, sliceDiv %d, rotation %d, %d%d%d}",
                                    r.seed, r.primary, r.secondary, r.tertiary, r.count,
                                    (double) r.mix, (double) r.intensity, (double) r.feedback,
                                    r.sliceDiv, r.rotation, (int) r.cloud, (int) r.shimmer, (int) r.fluke)
        .toStdString();
}

inline ::testing::AssertionResult sameRecipe (const Recipe& actual, const Recipe& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe (actual) << "\n  expected " << describe (expected);
}

/** A recipe unlike the default in every field. */
inline Recipe distinctiveRecipe (uint32_t seed = 0xC0FFEE01u)
{
    return Recipe { .seed = seed, .primary = 6, .secondary = 8, .tertiary = 3, .count = 3,
                    .mix = 0.7123f, .intensity = 0.4917f, .feedback = 0.3333f, .sliceDiv = 12, .rotation = 5,
                    .cloud = true, .shimmer = true, .fluke = true };
}

//==============================================================================
/** Sets an environment variable for one scope and puts back what was there. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variable, const juce::String& value) : name (variable)
    {
        if (const char* old = std::getenv (variable))
            previous = std::string (old);
        ::setenv (variable, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironment()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironment)
};

/** A new empty folder in the system's temporary folder, removed with its content at the end. */
class ScopedTempFolder
{
public:
    ScopedTempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("marovane-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false))
    {
        folder.createDirectory();
    }

    ~ScopedTempFolder() { folder.deleteRecursively(); }

    const juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (ScopedTempFolder)
};

/** The user's home, configuration and temporary folders moved into a throw-away folder, so
    no test reads or writes the real ones. The framework finds the application-data folder
    from HOME (JUCE 7 on Linux) or from XDG_CONFIG_HOME (later versions); both are set. */
class ScopedUserFolders
{
public:
    ScopedUserFolders()
        : home ("HOME", root.folder.getFullPathName()),
          config ("XDG_CONFIG_HOME", root.folder.getChildFile (".config").getFullPathName()),
          temp ("TMPDIR", tempFolder())
    {
    }

    const juce::File& folder() const { return root.folder; }

private:
    ScopedTempFolder root;
    ScopedEnvironment home, config, temp;

    juce::String tempFolder() const
    {
        const auto t = root.folder.getChildFile ("tmp");
        t.createDirectory();
        return t.getFullPathName();
    }
};

/** Makes every file write of this process beyond the given size fail, as on a full disk,
    for one scope. Works for root too, unlike a read-only folder. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);   // a failed write, not a dead process
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
    JUCE_DECLARE_NON_COPYABLE (ScopedFileSizeLimit)
};

/** The names of every entry directly in a folder, hidden ones included, sorted. */
inline juce::StringArray entriesOf (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

//==============================================================================
/** Everything a refused document must leave as it was. */
struct Snapshot
{
    Recipe current, previous, kept, pending;
    bool recipePending = false, keptActive = false, engaged = false;
    juce::String presetName, status;
    float wild = 0.0f;

    bool operator== (const Snapshot&) const = default;
};

inline Snapshot snapshot (MarovaneAudioProcessor& p)
{
    Snapshot s;
    const auto group = inside (p).handOverGroup();
    s.current = group.current;
    s.previous = group.previous;
    s.kept = group.kept;
    s.pending = group.pending;
    s.recipePending = group.recipePending;
    s.keptActive = group.keptActive;
    s.presetName = group.presetName;
    s.engaged = p.isEngaged();
    s.status = p.getStatus();
    s.wild = p.wildAmount.load();
    return s;
}

/** Moves the processor away from every default so that any change shows: UNDO's recipe
    222 below 111 that plays, nothing pending, 333 kept. */
inline void makeEverythingDistinctive (MarovaneAudioProcessor& p)
{
    p.replaceCurrentRecipe (distinctiveRecipe (222));
    p.publishRecipe (distinctiveRecipe (111));
    p.replaceCurrentRecipe (distinctiveRecipe (111));
    inside (p).setKeptDirection (distinctiveRecipe (333), true);
    inside (p).setPresetName ("Before");
    p.wildAmount = 0.31f;
}

//==============================================================================
/** Drives the processor like a host, music-like input in blocks of 512. Succeeds when
    every output sample was finite and within the output stage's +-0.9. */
inline ::testing::AssertionResult playsSafely (MarovaneAudioProcessor& p, int numBlocks)
{
    int badSamples = 0;
    float firstBad = 0.0f;
    marovane::test::process (p, numBlocks * 512, 512,
                             [] (int frame, int channel) { return marovane::test::musicLike (frame, channel); },
                             [&] (int, int, float y)
                             {
                                 if (! std::isfinite (y) || std::abs (y) > 0.9f)
                                     if (badSamples++ == 0)
                                         firstBad = y;
                             });
    if (badSamples == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << badSamples << " output samples out of bounds, the first " << firstBad;
}

/** Whether a recipe can be played and named: what a sanitised document must give. */
inline ::testing::AssertionResult isPlayable (const Recipe& r)
{
    const auto inRange = [] (int index) { return index >= 0 && index < MarovaneAudioProcessor::numStrategies; };
    if (inRange (r.primary) && inRange (r.secondary) && inRange (r.tertiary) && r.count >= 1 && r.count <= 3
        && std::isfinite (r.mix) && std::isfinite (r.intensity) && std::isfinite (r.feedback))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe (r);
}

//==============================================================================
/** A recipe document as text, from attribute pairs, under the given tag. */
inline juce::String documentText (const std::vector<std::pair<const char*, juce::String>>& attributes,
                                  const juce::String& tag = "MAROVANE_ACCIDENT")
{
    juce::XmlElement xml (tag);
    for (const auto& [name, value] : attributes)
        xml.setAttribute (name, value);
    return xml.toString();
}

/** The framework's XML-in-binary form around any text, as a host would hand it back. */
inline juce::MemoryBlock blobForText (const juce::String& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);   // the framework's tag for XML in binary
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    out.flush();
    return blob;
}

/** Hostile or damaged documents that must be refused (no expected recipe) or read into a
    safe recipe (the expected one). Used for the host state and for preset files alike. */
struct HostileDocument
{
    const char* label;
    juce::String text;
    std::optional<Recipe> expected;   // empty: refused, nothing may change
    float expectedWild = 0.58f;
};

inline Recipe documentDefaults()
{
    Recipe r;
    r.mix = 0.6f;
    r.intensity = 0.6f;
    r.feedback = 0.25f;
    return r;
}

inline Recipe withFields (Recipe r, int sliceDiv, int rotation)
{
    r.sliceDiv = sliceDiv;
    r.rotation = rotation;
    return r;
}

inline std::vector<HostileDocument> hostileDocuments()
{
    const auto defaults = documentDefaults();
    const juce::String intMin ("-2147483648"), intMax ("2147483647");
    std::vector<HostileDocument> rows;

    // Refused: not a document, cut short, or built to exhaust the parser.
    rows.push_back ({ "empty", "", std::nullopt });
    rows.push_back ({ "plain text", "this is not xml", std::nullopt });
    rows.push_back ({ "start tag cut short", "<MAROVANE_ACCIDENT seed=\"5\"", std::nullopt });
    rows.push_back ({ "cut after an equals sign", "<MAROVANE_ACCIDENT seed=", std::nullopt });
    rows.push_back ({ "unterminated value", "<MAROVANE_ACCIDENT seed=\"5\" primary=\"3/>", std::nullopt });
    rows.push_back ({ "tag in other letter case", "<marovane_accident seed=\"5\"/>", std::nullopt });
    rows.push_back ({ "misspelt tag", "<MAROVANE_ACCIDENTS seed=\"5\"/>", std::nullopt });
    rows.push_back ({ "document wrapped in another element", "<ROOT><MAROVANE_ACCIDENT seed=\"5\"/></ROOT>", std::nullopt });
    rows.push_back ({ "deeply nested", "<MAROVANE_ACCIDENT>" + juce::String::repeatedString ("<a>", 100000)
                                           + juce::String::repeatedString ("</a>", 100000) + "</MAROVANE_ACCIDENT>",
                      std::nullopt });
    rows.push_back ({ "entity expansion bomb",
                      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
                      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\"><!ENTITY loop \"&loop;\">]>"
                      "<MAROVANE_ACCIDENT name=\"&lol3;&loop;\" seed=\"5\"/>",
                      std::nullopt });
    rows.push_back ({ "external entity", "<!DOCTYPE x SYSTEM \"/etc/passwd\"><MAROVANE_ACCIDENT name=\"&x;\"/>", std::nullopt });
    rows.push_back ({ "huge attribute", documentText ({ { "name", juce::String::repeatedString ("x", 2 << 20) } }), std::nullopt });

    // Read, with every value brought where the engine and the texts need it.
    rows.push_back ({ "only the tag", "<MAROVANE_ACCIDENT/>", defaults });
    rows.push_back ({ "non-finite decimals",
                      documentText ({ { "mix", "nan" }, { "intensity", "inf" }, { "feedback", "-inf" }, { "wild", "NaN" } }), defaults });
    rows.push_back ({ "decimals beyond single precision",
                      documentText ({ { "mix", "1e39" }, { "intensity", "-1e300" }, { "feedback", "1e99999999999" }, { "wild", "1e-99999999999" } }),
                      defaults });
    {
        auto r = defaults;
        r.mix = r.intensity = r.feedback = 3.0e38f;
        rows.push_back ({ "huge finite decimals",
                          documentText ({ { "mix", "3e38" }, { "intensity", "3e38" }, { "feedback", "3e38" }, { "wild", "3e38" } }), r, 1.0f });
    }
    {
        auto r = defaults;
        r.primary = 0;
        r.secondary = 8;
        r.tertiary = 8;
        rows.push_back ({ "strategy indices out of range",
                          documentText ({ { "primary", intMin }, { "secondary", "9" }, { "tertiary", intMax }, { "wild", "-7" } }), r, 0.0f });
    }
    {
        auto r = defaults;
        r.count = 3;
        r.seed = 0x80000000u;
        rows.push_back ({ "count and seed at the integer limits", documentText ({ { "count", intMax }, { "seed", intMin } }), r });
    }
    {
        auto r = defaults;
        r.count = 1;
        r.seed = 0xFFFFFFFFu;   // saturated at 64 bits, then wrapped to 32, as the C library reads it
        rows.push_back ({ "count at the lower limit, overlong seed", documentText ({ { "count", intMin }, { "seed", "99999999999999999999" } }), r });
    }

    // Slice division and rotation pass through as read; the engine must cope with any.
    constexpr int lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    const std::pair<int, int> sliceCases[] = {
        { lowest, lowest }, { highest, highest }, { 0, lowest }, { -1, highest }, { 1, -1 }, { lowest, 0 }
    };
    for (const auto& [sliceDiv, rotation] : sliceCases)
    {
        auto r = withFields (defaults, sliceDiv, rotation);
        r.primary = r.secondary = r.tertiary = 0;   // REARRANGE three times: the slice arithmetic everywhere
        r.count = 3;
        rows.push_back ({ "slice extremes", documentText ({ { "primary", "0" }, { "secondary", "0" }, { "tertiary", "0" }, { "count", "3" },
                                                            { "sliceDiv", juce::String (sliceDiv) }, { "rotation", juce::String (rotation) } }), r });
    }

    rows.push_back ({ "odd character references and unknown entities",
                      "<MAROVANE_ACCIDENT name=\"&#0;&#xD800;&#99999999999;&nothing;&\" seed=\"&#49;\"/>", defaults });
    {
        auto r = defaults;
        r.cloud = true;
        rows.push_back ({ "a few harmless children", "<MAROVANE_ACCIDENT cloud=\"yes\"><a><b/></a>text</MAROVANE_ACCIDENT>", r });
    }
    return rows;
}
} // namespace persistence_test
