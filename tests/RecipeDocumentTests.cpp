// The recipe document: its tag, its sixteen attributes in order, their defaults and clamps,
// and the sanitising step shared by the preset load and the state restore.
#include "PersistenceTestSupport.h"
#include "persistence/RecipeDocument.h"

#include <functional>

using namespace persistence_test;

namespace
{
// The order the writer must emit the attributes in: the first test compares attribute i with entry
// i, so changing either side alone fails it.
const char* const attributeOrder[] = { "name", "dna", "seed", "primary", "secondary", "tertiary", "count", "mix",
                                       "intensity", "feedback", "sliceDiv", "rotation", "cloud", "shimmer", "fluke", "wild" };

// Collects the three outputs of recipeFromXml with its result. The starting values of wild and dna
// match what a bare document reads back, and a refused document leaves the outputs untouched.
struct Read
{
    bool ok = false;
    Recipe recipe;
    float wild = 0.58f;
    bool dna = false;
};

// If parseXML returns null for malformed text, ok stays false and the default Read comes back
// without the reader being called.
Read readText (const MarovaneAudioProcessor& p, const juce::String& text)
{
    Read r;
    if (auto xml = juce::parseXML (text))
        r.ok = p.recipeFromXml (*xml, r.recipe, r.wild, r.dna);
    return r;
}
} // namespace

TEST (RecipeDocument, WritesSixteenAttributesInOrderWithTheirTexts)
{
    MarovaneAudioProcessor p;
    p.wildAmount = 0.25f;
    const auto r = distinctiveRecipe (0xFFFFFFFFu);
    // The name carries XML special characters. getStringAttribute must return them unescaped, so
    // escaping is checked at the element level.
    const auto xml = p.recipeToXml (r, "Dusty <Tape> & \"more\"", true);

    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String ("MAROVANE_ACCIDENT"));
    EXPECT_EQ (xml->getNumChildElements(), 0);
    // Everything lives in attributes: no child elements and no text content.
    EXPECT_TRUE (xml->getAllSubText().isEmpty());
    ASSERT_EQ (xml->getNumAttributes(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (xml->getAttributeName (i), juce::String (attributeOrder[i])) << "attribute " << i;

    // Reads an attribute as stored text, so each check sees exactly what the writer put down
    // rather than a reparsed number.
    const auto text = [&xml] (const char* name) { return xml->getStringAttribute (name); };
    EXPECT_EQ (text ("name"), juce::String ("Dusty <Tape> & \"more\""));
    EXPECT_EQ (text ("dna"), juce::String ("1"));
    EXPECT_EQ (text ("seed"), juce::String ("-1"));   // all 32 bits set, in the signed integer form
    EXPECT_EQ (text ("primary"), juce::String ("6"));
    EXPECT_EQ (text ("secondary"), juce::String ("8"));
    EXPECT_EQ (text ("tertiary"), juce::String ("3"));
    EXPECT_EQ (text ("count"), juce::String ("3"));
    EXPECT_EQ (text ("sliceDiv"), juce::String ("12"));
    EXPECT_EQ (text ("rotation"), juce::String ("5"));
    for (const char* flag : { "cloud", "shimmer", "fluke" })
        EXPECT_EQ (text (flag), juce::String ("1")) << flag;

    // Decimals are the single-precision values widened ("0.3333" would be 5e-9 away).
    const std::pair<const char*, float> decimals[] = { { "mix", r.mix }, { "intensity", r.intensity },
                                                       { "feedback", r.feedback }, { "wild", 0.25f } };
    // The two checks work together. The float cast proves the text narrows back to the exact
    // value. The 1e-15 bound proves the text is the widened double itself, because a shorter
    // decimal that still rounds to the same float would fail it.
    for (const auto& [name, value] : decimals)
    {
        EXPECT_EQ ((float) text (name).getDoubleValue(), value) << name;
        EXPECT_NEAR (text (name).getDoubleValue(), (double) value, 1.0e-15) << name;
    }

    // A default Recipe with dna false sets no flags, so all four flags must be written as "0", not
    // omitted.
    const auto plain = p.recipeToXml (Recipe(), "", false);
    for (const char* zero : { "dna", "cloud", "shimmer", "fluke" })
        EXPECT_EQ (plain->getStringAttribute (zero), juce::String ("0")) << zero;
}

TEST (RecipeDocument, RoundTripsEveryFieldThroughTheText)
{
    struct Row { Recipe recipe; float wild; bool dna; };
    // The seeds straddle the signed boundary, at 0x7FFFFFFF and 0x80000000, and reach all bits
    // set. A seed written in signed form must wrap back to the same unsigned value.
    std::vector<Row> rows { { Recipe(), 0.58f, false }, { distinctiveRecipe(), 1.0f, true } };
    for (uint32_t seed : { 0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0x80000005u, 0xFFFFFFFEu, 0xFFFFFFFFu })
        rows.push_back ({ distinctiveRecipe (seed), 0.0f, false });
    // Secondary and tertiary are carried even though count 1 leaves them silent.
    rows.push_back ({ Recipe { .primary = 8, .secondary = 7, .tertiary = 8, .count = 1, .mix = 0.48f, .intensity = 0.8599999f,
                               .feedback = 0.1f, .sliceDiv = 16, .rotation = 15 },
                      0.3333333f, true });

    for (const auto& row : rows)
    {
        SCOPED_TRACE (describe (row.recipe));
        // Separate writer and reader processors show that reading does not depend on the writer's
        // wildAmount or other state.
        MarovaneAudioProcessor writer, reader;
        writer.wildAmount = row.wild;
        // toString produces the full serialised text, so escaping and reparsing are part of the
        // round trip.
        const auto text = writer.recipeToXml (row.recipe, "Round Trip", row.dna)->toString();

        const auto back = readText (reader, text);
        ASSERT_TRUE (back.ok);
        EXPECT_TRUE (sameRecipe (back.recipe, row.recipe));
        EXPECT_EQ (back.wild, row.wild);
        EXPECT_EQ (back.dna, row.dna);
    }
}

TEST (RecipeDocument, ClampsCountToOneToThree)
{
    // Out-of-range counts clamp rather than wrap: 0 and negatives give 1, anything above 3 gives
    // 3. The int extremes show the clamp survives the largest magnitudes.
    const std::pair<juce::String, int> rows[] = { { "0", 1 }, { "1", 1 }, { "2", 2 }, { "3", 3 }, { "7", 3 }, { "-5", 1 },
                                                  { "-2147483648", 1 }, { "2147483647", 3 } };
    MarovaneAudioProcessor p;
    for (const auto& [text, expected] : rows)
    {
        SCOPED_TRACE (text);
        const auto back = readText (p, documentText ({ { "count", text } }));
        ASSERT_TRUE (back.ok);
        EXPECT_EQ (back.recipe.count, expected);
    }
}

TEST (RecipeDocument, ReadsFlagsWrittenAsWords)
{
    // The accepted spellings: true or yes in any case, and "1" after leading space. Everything
    // else reads false, including empty and "2".
    const std::pair<const char*, bool> words[] = { { "true", true }, { "yes", true }, { "TRUE", true }, { "Yes", true },
                                                   { " 1", true }, { "false", false }, { "no", false }, { "0", false },
                                                   { "", false }, { "2", false } };
    MarovaneAudioProcessor p;
    for (const auto& [word, expected] : words)
    {
        SCOPED_TRACE (word);
        // The same word goes into all four flags, so every flag reader follows one rule.
        const auto back = readText (p, documentText ({ { "dna", word }, { "cloud", word }, { "shimmer", word }, { "fluke", word } }));
        ASSERT_TRUE (back.ok);
        EXPECT_EQ (back.dna, expected);
        EXPECT_EQ (back.recipe.cloud, expected);
        EXPECT_EQ (back.recipe.shimmer, expected);
        EXPECT_EQ (back.recipe.fluke, expected);
    }
}

TEST (RecipeDocument, RefusesOtherTagsAndLeavesTheOutputsAlone)
{
    MarovaneAudioProcessor p;
    const auto full = p.recipeToXml (distinctiveRecipe(), "x", true);

    // The tag check is exact and case-sensitive. Plurals, case changes and fragments of the tag
    // are all refused.
    for (const char* tag : { "MAROVANE_ACCIDENTS", "marovane_accident", "Marovane_Accident", "MAROVANE", "ACCIDENT" })
    {
        SCOPED_TRACE (tag);
        juce::XmlElement other (*full);
        other.setTagName (tag);

        auto recipe = distinctiveRecipe (77);
        // The -3 can come from no valid document, so any write to wild during a refusal would
        // show.
        float wild = -3.0f;
        bool dna = false;
        EXPECT_FALSE (p.recipeFromXml (other, recipe, wild, dna));
        EXPECT_TRUE (sameRecipe (recipe, distinctiveRecipe (77)));
        EXPECT_EQ (wild, -3.0f);
        EXPECT_FALSE (dna);
    }
}

TEST (RecipeDocument, MissingAttributesTakeTheDocumentDefaults)
{
    // Each row leaves one attribute out of a full document; that value alone falls back.
    // The document's decimal defaults (0.6, 0.6, 0.25) differ from a new recipe's.
    using Change = std::function<void (Read&)>;
    // Each lambda moves one field of the expected result to its document default. "name" has no
    // row because reading ignores it.
    const std::pair<const char*, Change> rows[] = {
        { "seed", [] (Read& r) { r.recipe.seed = 1; } },
        { "primary", [] (Read& r) { r.recipe.primary = 0; } },
        { "secondary", [] (Read& r) { r.recipe.secondary = 1; } },
        { "tertiary", [] (Read& r) { r.recipe.tertiary = 2; } },
        { "count", [] (Read& r) { r.recipe.count = 2; } },
        { "mix", [] (Read& r) { r.recipe.mix = 0.6f; } },
        { "intensity", [] (Read& r) { r.recipe.intensity = 0.6f; } },
        { "feedback", [] (Read& r) { r.recipe.feedback = 0.25f; } },
        { "sliceDiv", [] (Read& r) { r.recipe.sliceDiv = 8; } },
        { "rotation", [] (Read& r) { r.recipe.rotation = 1; } },
        { "cloud", [] (Read& r) { r.recipe.cloud = false; } },
        { "shimmer", [] (Read& r) { r.recipe.shimmer = false; } },
        { "fluke", [] (Read& r) { r.recipe.fluke = false; } },
        { "wild", [] (Read& r) { r.wild = 0.58f; } },
        { "dna", [] (Read& r) { r.dna = false; } },
    };

    MarovaneAudioProcessor p;
    // At 0.9 the full document's wild differs from the 0.58 default, so a missing wild is
    // detectable.
    p.wildAmount = 0.9f;
    const auto full = p.recipeToXml (distinctiveRecipe(), "x", true);

    for (const auto& [attribute, change] : rows)
    {
        SCOPED_TRACE (attribute);
        // Each row copies the untouched full document, so exactly one attribute is missing per
        // row.
        juce::XmlElement partial (*full);
        partial.removeAttribute (attribute);

        // The expected result starts from the full document's values, and the row's change then
        // swaps in the single default.
        Read expected { true, distinctiveRecipe(), 0.9f, true };
        change (expected);

        Read back;
        back.ok = p.recipeFromXml (partial, back.recipe, back.wild, back.dna);
        ASSERT_TRUE (back.ok);
        EXPECT_TRUE (sameRecipe (back.recipe, expected.recipe));
        EXPECT_EQ (back.wild, expected.wild);
        EXPECT_EQ (back.dna, expected.dna);
    }

    // A bare element has every attribute missing, so every field falls back at once.
    const auto bare = readText (p, "<MAROVANE_ACCIDENT/>");
    ASSERT_TRUE (bare.ok);
    EXPECT_TRUE (sameRecipe (bare.recipe, documentDefaults()));
    EXPECT_EQ (bare.wild, 0.58f);
    EXPECT_FALSE (bare.dna);
}

TEST (RecipeDocument, IgnoresNameAndKeptAttributes)
{
    MarovaneAudioProcessor p;
    auto xml = p.recipeToXml (distinctiveRecipe(), "one name", false);
    const auto plain = readText (p, xml->toString());

    // Only keptSeed and keptActive are added to the document. Anything the reader does not use
    // must leave the result equal to the plain read.
    xml->setAttribute ("name", "another name");
    xml->setAttribute ("keptSeed", 99);
    xml->setAttribute ("keptActive", 1);
    const auto extended = readText (p, xml->toString());

    ASSERT_TRUE (plain.ok && extended.ok);
    EXPECT_TRUE (sameRecipe (extended.recipe, plain.recipe));
    EXPECT_EQ (extended.wild, plain.wild);
    EXPECT_EQ (extended.dna, plain.dna);
}

TEST (RecipeDocument, DecimalsThatAreNoFiniteSinglePrecisionNumberTakeTheirDefaults)
{
    // NaN, infinities, and values beyond float range that would only become infinite on narrowing.
    // The long-exponent forms check that exponent digits are parsed in full rather than cut short.
    const char* const bad[] = { "nan", "-NaN", "inf", "-Infinity", "1e39", "-1e39", "1e400", "1e99999999999",
                                "-1e-99999999999", "4e0000000000000000038" };
    MarovaneAudioProcessor p;
    for (const char* text : bad)
    {
        SCOPED_TRACE (text);
        // Each bad value takes its own default: 0.6, 0.6 and 0.25 for the recipe, and 0.58 for
        // wild.
        const auto back = readText (p, documentText ({ { "mix", text }, { "intensity", text }, { "feedback", text }, { "wild", text } }));
        ASSERT_TRUE (back.ok);
        EXPECT_EQ (back.recipe.mix, 0.6f);
        EXPECT_EQ (back.recipe.intensity, 0.6f);
        EXPECT_EQ (back.recipe.feedback, 0.25f);
        EXPECT_EQ (back.wild, 0.58f);
    }

    // Anything else keeps the framework's lenient reading.
    const std::pair<const char*, float> lenient[] = { { "abc", 0.0f }, { " 0.5", 0.5f }, { "0.25xyz", 0.25f }, { "+0.75", 0.75f },
                                                      { "1e-50", 0.0f }, { "3e38", 3.0e38f }, { "-0.125", -0.125f }, { "1e00000000000000001", 10.0f } };
    for (const auto& [text, expected] : lenient)
    {
        SCOPED_TRACE (text);
        const auto back = readText (p, documentText ({ { "mix", text } }));
        ASSERT_TRUE (back.ok);
        EXPECT_EQ (back.recipe.mix, expected);
    }
}

TEST (RecipeDocument, ReadsIntegersLikeTheFramework)
{
    const char* const texts[] = { "0", "42", "-42", " 17", "\t-3", "12abc", "abc", "", "-", "+5", "--5", "4294967295",
                                  "4294967296", "99999999999999999999", "-99999999999999999999", "2147483647",
                                  "-2147483647", "2147483648", "-2147483648" };
    for (const char* text : texts)
    {
        SCOPED_TRACE (text);
        juce::XmlElement xml ("MAROVANE_ACCIDENT");
        xml.setAttribute ("seed", text);
        // readIntAttribute must agree with JUCE's String::getIntValue text for text, including
        // signs, whitespace, garbage and overflowing magnitudes.
        EXPECT_EQ (marovane::readIntAttribute (xml, "seed", 1), juce::String (text).getIntValue());
    }

    // An absent attribute gives the caller's fallback, not getIntValue's zero.
    EXPECT_EQ (marovane::readIntAttribute (juce::XmlElement ("X"), "absent", 123), 123);
}

TEST (RecipeDocument, SharedReadingClampsStrategiesAndWild)
{
    struct Row { juce::String index; int expected; };
    // Strategy indices clamp into 0..8, so both ends and both int extremes land on 0 or 8.
    const Row indices[] = { { "-1", 0 }, { "9", 8 }, { "-2147483648", 0 }, { "2147483647", 8 }, { "4", 4 }, { "0", 0 }, { "8", 8 } };
    // Wild clamps into 0..1, while NaN takes the 0.58 default instead of a clamp bound.
    const std::pair<const char*, float> wilds[] = { { "2", 1.0f }, { "-0.2", 0.0f }, { "0.5", 0.5f }, { "nan", 0.58f } };

    MarovaneAudioProcessor p;
    for (const auto& row : indices)
    {
        SCOPED_TRACE (row.index);
        // Slice division and rotation get the int extremes to prove the shared reader passes them
        // through unclamped.
        const auto xml = juce::parseXML (documentText ({ { "primary", row.index }, { "secondary", row.index }, { "tertiary", row.index },
                                                         { "sliceDiv", "-2147483648" }, { "rotation", "2147483647" } }));
        // readRecipeDocument is the shared sanitising step. It returns an optional holding the
        // recipe and wild.
        const auto read = marovane::readRecipeDocument (p, *xml);
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (read->recipe.primary, row.expected);
        EXPECT_EQ (read->recipe.secondary, row.expected);
        EXPECT_EQ (read->recipe.tertiary, row.expected);
        // Slice division and rotation pass through: the engine guards them itself.
        EXPECT_EQ (read->recipe.sliceDiv, std::numeric_limits<int>::min());
        EXPECT_EQ (read->recipe.rotation, std::numeric_limits<int>::max());
    }

    for (const auto& [text, expected] : wilds)
    {
        SCOPED_TRACE (text);
        const auto read = marovane::readRecipeDocument (p, *juce::parseXML (documentText ({ { "wild", text } })));
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (read->wild, expected);
    }

    // A wrong tag yields an empty optional rather than a default recipe.
    EXPECT_FALSE (marovane::readRecipeDocument (p, juce::XmlElement ("OTHER")).has_value());
}
