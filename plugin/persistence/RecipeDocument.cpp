// The recipe document: one XML element that carries a recipe, its name, its kind and the
// wild amount, shared by the preset files and the host state.
#include "PluginProcessor.h"
#include "persistence/RecipeDocument.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
const char* const documentTag = "MAROVANE_ACCIDENT";

/** The framework's decimal parser collects the exponent in an int; ten or more exponent
    digits (leading zeros aside) overflow it. No finite single-precision value needs more
    than two, so such text is treated as not a number. */
bool hasOverflowingExponent (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p != 'e' && *p != 'E')
            continue;

        auto q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        while (*q == '0')
            ++q;

        int digits = 0;
        for (; q.isDigit(); ++q)
            if (++digits >= 10)
                return true;
    }
    return false;
}

/** A decimal attribute, read with the framework's lenient parsing and narrowed to single
    precision. A value that is not a finite number, or lies beyond single precision (where
    narrowing is undefined), takes the default: "nan" or "inf" must never reach the engine,
    whose clamps let NaN through. */
float readDecimalAttribute (const juce::XmlElement& xml, const char* name, float defaultValue)
{
    if (! xml.hasAttribute (name))
        return defaultValue;

    const auto& text = xml.getStringAttribute (name);
    if (hasOverflowingExponent (text))
        return defaultValue;

    const double value = text.getDoubleValue();
    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return defaultValue;

    return (float) value;
}

/** Text the framework's XML parser may safely see: within the size bound, with at most
    maxRecipeDocumentTags '<' (each can open a nested element, and the parser recurses once
    per level), without a document type declaration (its entities can expand without
    bound or name other files) and without processing instructions past the declaration. It must also end with '>': the parser accepts a document
    cut off after any complete attribute as the attributes before the cut, so a truncated
    blob or file would otherwise load as a different recipe. */
bool isParsableDocumentText (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) marovane::maxRecipeDocumentBytes
        || ! text.trimEnd().endsWithChar ('>'))
        return false;

    int tags = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '<' && ++tags > marovane::maxRecipeDocumentTags)
            return false;

    // A processing instruction inside an element, followed by text, sends the framework's
    // parser into an endless loop (it skips the instruction, then steps back before it to
    // read the text, and so on for ever): only the XML declaration at the very start may
    // open with "<?".
    const int instruction = text.indexOf ("<?");
    if (instruction >= 0
        && (text.substring (0, instruction).trim().isNotEmpty() || text.indexOf (instruction + 2, "<?") >= 0))
        return false;

    return ! text.containsIgnoreCase ("<!DOCTYPE");
}
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> MarovaneAudioProcessor::recipeToXml (const Recipe& recipe,
                                                                      const juce::String& name,
                                                                      bool dna) const
{
    auto xml = std::make_unique<juce::XmlElement> (documentTag);
    xml->setAttribute ("name", name);
    xml->setAttribute ("dna", dna ? 1 : 0);
    xml->setAttribute ("seed", (int) recipe.seed);   // 2^31 and above are written negative
    xml->setAttribute ("primary", recipe.primary);
    xml->setAttribute ("secondary", recipe.secondary);
    xml->setAttribute ("tertiary", recipe.tertiary);
    xml->setAttribute ("count", recipe.count);
    xml->setAttribute ("mix", (double) recipe.mix);
    xml->setAttribute ("intensity", (double) recipe.intensity);
    xml->setAttribute ("feedback", (double) recipe.feedback);
    xml->setAttribute ("sliceDiv", recipe.sliceDiv);
    xml->setAttribute ("rotation", recipe.rotation);
    xml->setAttribute ("cloud", recipe.cloud ? 1 : 0);
    xml->setAttribute ("shimmer", recipe.shimmer ? 1 : 0);
    xml->setAttribute ("fluke", recipe.fluke ? 1 : 0);
    xml->setAttribute ("wild", (double) wildAmount.load());
    return xml;
}

bool MarovaneAudioProcessor::recipeFromXml (const juce::XmlElement& xml, Recipe& recipe,
                                            float& wild, bool& dna) const
{
    // Exact letter case: the framework's hasTagName would also take "marovane_accident".
    if (xml.getTagName() != documentTag)
        return false;

    using marovane::readIntAttribute;
    Recipe read;
    read.seed = (uint32_t) readIntAttribute (xml, "seed", 1);
    read.primary = readIntAttribute (xml, "primary", 0);
    read.secondary = readIntAttribute (xml, "secondary", 1);
    read.tertiary = readIntAttribute (xml, "tertiary", 2);
    read.count = juce::jlimit (1, 3, readIntAttribute (xml, "count", 2));
    read.mix = readDecimalAttribute (xml, "mix", 0.6f);
    read.intensity = readDecimalAttribute (xml, "intensity", 0.6f);
    read.feedback = readDecimalAttribute (xml, "feedback", 0.25f);
    read.sliceDiv = readIntAttribute (xml, "sliceDiv", 8);
    read.rotation = readIntAttribute (xml, "rotation", 1);
    read.cloud = xml.getBoolAttribute ("cloud", false);
    read.shimmer = xml.getBoolAttribute ("shimmer", false);
    read.fluke = xml.getBoolAttribute ("fluke", false);

    recipe = read;
    wild = readDecimalAttribute (xml, "wild", 0.58f);
    dna = xml.getBoolAttribute ("dna", false);
    return true;
}

//==============================================================================
namespace marovane
{
bool isRegularFile (const juce::File& file)
{
   #if JUCE_WINDOWS
    return file.existsAsFile();
   #else
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
   #endif
}

int readIntAttribute (const juce::XmlElement& xml, const char* name, int defaultValue)
{
    if (! xml.hasAttribute (name))
        return defaultValue;

    // What the C library's atoi does, as the framework's getIntAttribute calls it, but
    // defined for every text: strtol saturates where atoi may do anything, and the
    // narrowing to 32 bits wraps.
    const auto value = std::strtol (xml.getStringAttribute (name).toRawUTF8(), nullptr, 10);
    return (int) value;
}

std::unique_ptr<juce::XmlElement> parseRecipeDocumentText (const juce::String& text)
{
    return isParsableDocumentText (text) ? juce::parseXML (text) : nullptr;
}

std::unique_ptr<juce::XmlElement> parseRecipeDocumentFile (const juce::File& file)
{
    if (! isRegularFile (file) || file.getSize() > maxRecipeDocumentBytes)
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    // Read one byte past the bound, so a file that grew since the size check is refused.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, maxRecipeDocumentBytes + 1);
    if (bytes.getSize() > (size_t) maxRecipeDocumentBytes || in.getStatus().failed())
        return {};

    return parseRecipeDocumentText (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}

std::unique_ptr<juce::XmlElement> parseRecipeDocumentBlob (const void* data, int sizeInBytes)
{
    // The blob is a 4-byte tag, a 4-byte text length, then the text.
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > maxRecipeDocumentBytes + 9)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    // The text exactly as getXmlFromBinary takes it, checked before it is parsed.
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength <= 0)
        return {};

    // The framework takes the text as UTF-8 without checking it, and its XML parser steps
    // over a lead byte's continuation bytes blindly: a damaged blob with a lead byte near
    // the end of its text would make it read past the end. Such a blob is refused.
    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, juce::jmin (sizeInBytes - 8, declaredLength)))
        return {};

    const auto text = juce::String::fromUTF8 (bytes + 8, juce::jmin (sizeInBytes - 8, declaredLength));
    if (! isParsableDocumentText (text))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

std::optional<ReadRecipe> readRecipeDocument (const MarovaneAudioProcessor& processor,
                                              const juce::XmlElement& xml)
{
    ReadRecipe read;
    if (! processor.recipeFromXml (xml, read.recipe, read.wild, read.dna))
        return std::nullopt;

    auto& r = read.recipe;
    const int lastStrategy = MarovaneAudioProcessor::numStrategies - 1;
    r.primary = juce::jlimit (0, lastStrategy, r.primary);
    r.secondary = juce::jlimit (0, lastStrategy, r.secondary);
    r.tertiary = juce::jlimit (0, lastStrategy, r.tertiary);
    read.wild = juce::jlimit (0.0f, 1.0f, read.wild);
    return read;
}
} // namespace marovane
