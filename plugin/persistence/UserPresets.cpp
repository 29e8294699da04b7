// The user's preset library: Accidents and starting points as ".marovane" recipe
// documents in one folder under the user's application data.
#include "PluginProcessor.h"
#include "persistence/RecipeDocument.h"

namespace
{
const char* const presetExtension = ".marovane";

/** Writes the bytes to the target so that a failure at any point leaves whatever the target
    held before: the text goes to a sibling file first (same folder, so the final move is a
    rename), is read back and compared, and only then replaces the target. Reading back
    matters: the framework's file stream does not notice a short write (a full disk, a file
    size limit), and XmlElement::writeTo would then move a truncated file over a good one.
    The rename replaces the target in one step. The sibling has a short random name (another
    host may be saving into the same folder) and an extension that keeps it out of the
    preset list should the process die mid-save. */
bool replaceFileSafely (const juce::File& target, const juce::MemoryBlock& bytes)
{
    const auto temp = target.getParentDirectory().getNonexistentChildFile (
        "." + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), ".saving", false);
    bool written = false;
    {
        juce::FileOutputStream out (temp);
        if (out.openedOk())
        {
            written = out.write (bytes.getData(), bytes.getSize());
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    juce::MemoryBlock check;
    const bool ok = written && temp.loadFileAsData (check) && check == bytes && temp.replaceFileIn (target);
    if (! ok)
        temp.deleteFile();
    return ok;
}
} // namespace

juce::File MarovaneAudioProcessor::getPresetFolder() const
{
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                      .getChildFile ("Veskaro Audio")
                      .getChildFile ("Marovane")
                      .getChildFile ("Accidents");
    folder.createDirectory();   // a folder that cannot be made shows as an empty list
    return folder;
}

juce::StringArray MarovaneAudioProcessor::getUserPresetNames() const
{
    juce::StringArray names;
    for (const auto& file : getPresetFolder().findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetExtension))
    {
        // A file named only ".marovane" has no name to list or to load it by; a FIFO or
        // device under a preset's name is no preset.
        const auto name = file.getFileNameWithoutExtension();
        if (name.isNotEmpty() && marovane::isRegularFile (file))
            names.add (name);
    }
    names.sort (true);
    return names;
}

bool MarovaneAudioProcessor::saveUserPreset (const juce::String& name, bool dna)
{
    // A failed save or load returns false and changes nothing, the status line included:
    // the window that asked says what went wrong in its own words.
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return false;

    const auto recipe = getCurrentRecipe();
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        recipeToXml (recipe, trimmed, dna)->writeTo (out, juce::XmlElement::TextFormat());
    }

    // A name made only of characters no file name may hold would become a hidden
    // ".marovane" that the list cannot show: refused like a failed write.
    const auto fileName = juce::File::createLegalFileName (trimmed);
    if (fileName.trim().isEmpty() || ! replaceFileSafely (getPresetFolder().getChildFile (fileName + presetExtension), bytes))
        return false;

    updateMessageSide ([&]
    {
        presetName = trimmed;
        if (dna)
        {
            // A starting point becomes the direction the next AGAIN evolves.
            keptRecipe = recipe;
            keptActive = true;
        }
    });

    setStatus ((dna ? "STARTING POINT SAVED: " : "ACCIDENT SAVED: ") + trimmed);
    return true;
}

bool MarovaneAudioProcessor::loadUserPreset (const juce::String& name)
{
    return loadPresetFile (getPresetFolder().getChildFile (juce::File::createLegalFileName (name) + presetExtension), name);
}

bool MarovaneAudioProcessor::loadPresetFile (const juce::File& file, const juce::String& name)
{
    const auto xml = marovane::parseRecipeDocumentFile (file);
    const auto read = xml != nullptr ? marovane::readRecipeDocument (*this, *xml) : std::nullopt;
    if (! read.has_value())
        return false;

    // The wild amount first, so the new recipe's first block already plays with it.
    wildAmount.store (read->wild);

    // The recipe that sounds now becomes the one UNDO returns to; the audio thread
    // crossfades to the loaded one at its next block and is engaged in the same step.
    // An Accident as well as a starting point becomes the idea AGAIN evolves.
    EngineRequests requests;
    requests.engage = true;
    publishRecipe (read->recipe, requests, [&]
    {
        presetName = name;
        keptRecipe = read->recipe;
        keptActive = true;
    });

    setStatus ((read->dna ? "STARTING POINT LOADED: " : "ACCIDENT LOADED: ") + name);
    return true;
}
