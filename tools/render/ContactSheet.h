#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace marovane::render
{
/** One accident of a batch as the contact sheet shows it. Its files are name.wav,
    name.png and name.marovane, in the sheet's own folder. */
struct ContactSheetRow
{
    int number = 0;
    juce::String name;
    juce::String chain, source, key;
    uint32_t seed = 0;
    float wild = 0.0f;
    juce::String warning;   // empty when there is nothing to warn about
};

/** What the whole batch shares. */
struct ContactSheetHeading
{
    juce::String inputName;   // the source file's name, as the user gave it
    double bpm = 120.0;
    juce::String sampleFormat;
    int accidentsAsked = 0;
};

/** index.html: a static page (HTML and CSS, no script, nothing from the network) with one
    row per accident, linking the accident's files by relative address so the folder can
    be moved or shared as it is. */
juce::String contactSheetHtml (const ContactSheetHeading& heading, const std::vector<ContactSheetRow>& rows);

/** Text made safe to stand in an HTML element or a quoted attribute. */
juce::String escapeHtml (const juce::String& text);
} // namespace marovane::render
