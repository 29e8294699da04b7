#pragma once

#include "PluginProcessor.h"

#include <optional>

/** Reading recipe documents that come from outside: preset files and host state blobs.

    Anything may arrive there: a truncated blob, a file from another tool, random bytes,
    a hand-edited document. Both readers go through the same two steps, so whatever the
    source, nothing unsafe reaches the parser and nothing out of range reaches the engine:
      1. the parseRecipeDocument functions refuse text no recipe document looks like
         before the framework's XML parser sees it;
      2. readRecipeDocument reads the element with recipeFromXml and brings every value
         into the range the engine and the texts rely on.
*/
namespace marovane
{
/** A recipe document is one short element. These bounds are far above anything this
    product writes (under 1 KiB plus the preset name) and keep the framework's parser
    away from input that would make it recurse deeply or work for long. */
constexpr int maxRecipeDocumentBytes = 1 << 20;
constexpr int maxRecipeDocumentTags = 64;

/** Parses the text of a recipe document. Refuses (nullptr) text above the size bound,
    with more than maxRecipeDocumentTags '<', with a document type declaration, with a
    processing instruction other than the XML declaration at the start, or that does not
    end with '>' (cut short). */
std::unique_ptr<juce::XmlElement> parseRecipeDocumentText (const juce::String& text);

/** A plain file: not a folder, FIFO, socket or device, with symbolic links followed. */
bool isRegularFile (const juce::File& file);

/** Reads a preset file: refuses what is not a regular file (a FIFO would block the read
    forever), files above the size bound and everything parseRecipeDocumentText refuses. */
std::unique_ptr<juce::XmlElement> parseRecipeDocumentFile (const juce::File& file);

/** Reads the framework's XML-in-binary state blob (AudioProcessor::getXmlFromBinary),
    with the same checks on its text. Takes any pointer and size a host may pass. */
std::unique_ptr<juce::XmlElement> parseRecipeDocumentBlob (const void* data, int sizeInBytes);

/** The framework's lenient integer reading (leading white space, an optional sign, then
    digits; anything else ends the number; no digits reads as 0). The framework reads with
    atoi, whose result for text beyond the integer range is undefined; this gives what the
    C library's atoi gives for such text too, but defined: saturated by strtol, then
    wrapped to 32 bits, so "4294967295" from another tool reads as the seed with all bits set. */
int readIntAttribute (const juce::XmlElement& xml, const char* name, int defaultValue);

/** What a recipe document holds once read and made safe. */
struct ReadRecipe
{
    MarovaneAudioProcessor::Recipe recipe;
    float wild = 0.58f;
    bool dna = false;
};

/** The one reading step shared by the preset load and the state restore: defaults,
    recipeFromXml, then the sanitising below. Empty for an element with another tag.

    Sanitising (recipeFromXml already replaces decimals that are not finite numbers by
    their defaults and clamps "count" to 1..3):
    - strategy indices outside 0..8 are clamped into 0..8: the names and the engine
      index by them, and the nearest strategy is a better answer than refusing a
      document whose other values are fine;
    - "wild" is clamped to 0..1;
    - "sliceDiv" and "rotation" stay as read: the engine divides by max (1, sliceDiv)
      and adds the rotation in 64 bits, so any 32-bit value is safe there. */
std::optional<ReadRecipe> readRecipeDocument (const MarovaneAudioProcessor& processor,
                                              const juce::XmlElement& xml);
} // namespace marovane
