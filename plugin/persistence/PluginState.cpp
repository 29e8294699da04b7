// Host state save and restore: one recipe document for the current recipe, plus the seed
// of the kept recipe, whether one is kept, whether the effect was heard and the window size
// the user chose, in the framework's XML-in-binary form.
// The host may call both from any thread while audio runs: each touches the hand-over
// group only inside one short guarded section of plain copies.
#include "PluginProcessor.h"
#include "persistence/RecipeDocument.h"
#include "WindowScale.h"

namespace
{
/** The window size a state asks for. Only the exact text this product writes counts: an
    absent, unreadable or unoffered value ("abc", "150.5", "90", "250") opens the window at
    100 %, so a state written before the choice existed opens it as it always did. */
int windowScaleFromState (const juce::XmlElement& xml)
{
    const auto text = xml.getStringAttribute ("windowScale");
    for (const auto percent : marovane::windowscale::offeredPercents)
        if (text == juce::String (percent))
            return percent;
    return marovane::windowscale::defaultPercent;
}
} // namespace

bool MarovaneAudioProcessor::setWindowScalePercent (int percent) noexcept
{
    if (! marovane::windowscale::isOffered (percent))
        return false;
    windowScalePercent.store (percent);
    return true;
}

void MarovaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    Recipe recipe;
    uint32_t keptSeed = 1;
    bool kept = false;
    bool wet = false;
    juce::String name;
    {
        // One consistent view, even while a restore or a recall writes on another thread.
        HandOverGuard::ScopedLock lock (handOver);
        recipe = currentRecipe;
        keptSeed = keptRecipe.seed;
        kept = keptActive;
        name = presetName;
        wet = engaged.load();
    }

    auto xml = recipeToXml (recipe, name, false);
    xml->setAttribute ("keptSeed", (int) keptSeed);
    xml->setAttribute ("keptActive", kept ? 1 : 0);
    // A project saved while an accident played must reopen playing it, not dry.
    xml->setAttribute ("engaged", wet ? 1 : 0);
    // A reopened project opens its window at the size it was saved with.
    xml->setAttribute ("windowScale", getWindowScalePercent());
    copyXmlToBinary (*xml, destData);
}

void MarovaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Whatever the host hands over: anything that is not a recipe document changes nothing.
    const auto xml = marovane::parseRecipeDocumentBlob (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto read = marovane::readRecipeDocument (*this, *xml);
    if (! read.has_value())
        return;

    auto kept = read->recipe;
    kept.seed = (uint32_t) marovane::readIntAttribute (*xml, "keptSeed", (int) read->recipe.seed);
    const bool keptFlag = xml->getBoolAttribute ("keptActive", false);
    const auto name = xml->getStringAttribute ("name", "ADAPTIVE");
    // States written before the flag was stored, and documents from elsewhere, leave the
    // effect as it is.
    const std::optional<bool> wet = xml->hasAttribute ("engaged") ? std::optional<bool> (xml->getBoolAttribute ("engaged"))
                                                                 : std::nullopt;

    // A replacement: the audio thread plays the restored recipe, engaged as it was saved,
    // from its next block; a recipe generated just before and still waiting is dropped.
    replaceCurrentRecipe (read->recipe, wet, [&]
    {
        keptRecipe = kept;
        presetName = name;
        keptActive = keptFlag;
        wildAmount.store (read->wild);
    });
    windowScalePercent.store (windowScaleFromState (*xml));
}
