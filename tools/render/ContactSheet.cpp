#include "ContactSheet.h"
#include "WaveformPicture.h"

namespace marovane::render
{
juce::String escapeHtml (const juce::String& text)
{
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;").replace ("'", "&#39;");
}

namespace
{
// The house paper and ink; the waveform pictures share the paper, so they sit in the page
// without a frame. Each accident is one row that wraps: its facts, its picture and its
// player side by side on a wide screen; on a narrow one the picture takes the width and
// scales down, and the player goes below it. Nothing is wider than the window, so the page
// never scrolls sideways.
constexpr const char* style = R"(
body { margin: 24px; background: #f2e8d5; color: #17272a; font: 14px/1.4 sans-serif; }
h1 { font-size: 20px; letter-spacing: 0.08em; margin: 0 0 4px; overflow-wrap: anywhere; }
p.batch { margin: 0 0 16px; color: #27383a; overflow-wrap: anywhere; }
ol.accidents { list-style: none; margin: 0; padding: 0; }
li.accident { display: flex; flex-wrap: wrap; align-items: center; gap: 8px 20px; padding: 10px 0; border-bottom: 1px solid #ddd2bd; }
.facts { flex: 1 1 220px; min-width: 0; display: flex; gap: 4px 12px; align-items: baseline; }
.number { font-weight: bold; font-size: 18px; min-width: 1.6em; }
.chain { font-weight: bold; overflow-wrap: anywhere; }
p.details { margin: 4px 0 0; font-size: 13px; color: #27383a; }
p.details > span { white-space: nowrap; margin-right: 10px; }
.label { font-size: 11px; letter-spacing: 0.06em; text-transform: uppercase; margin-right: 4px; }
.warning { color: #b0321f; }
img.waveform { display: block; flex: 0 1 auto; min-width: 0; max-width: 100%; height: auto; }
.listen { flex: 0 1 auto; display: flex; flex-wrap: wrap; align-items: center; gap: 6px 12px; }
audio.player { width: 240px; max-width: 100%; }
)";

/** One fact of an accident, labelled where its value alone does not say what it is. */
juce::String fact (const juce::String& label, const juce::String& cssClass, const juce::String& text)
{
    const auto value = "<span class=\"" + cssClass + "\">" + text + "</span>";
    return label.isEmpty() ? value : "<span><span class=\"label\">" + label + "</span>" + value + "</span>";
}

juce::String rowHtml (const ContactSheetRow& row)
{
    const auto name = escapeHtml (row.name);
    juce::String chain = escapeHtml (row.chain);
    if (row.warning.isNotEmpty())
        chain << "<br><span class=\"warning\">" << escapeHtml (row.warning) << "</span>";

    juce::String html;
    html << "<li class=\"accident\" id=\"" << name << "\">\n"
         << "<div class=\"facts\"><span class=\"number\">" << juce::String (row.number) << "</span><div>"
         << "<div class=\"chain\">" << chain << "</div><p class=\"details\">"
         << fact ("Seed", "seed", juce::String ((juce::uint64) row.seed))
         << fact ("Wild", "wild", juce::String (row.wild, 2))
         << fact ({}, "source", escapeHtml (row.source))
         << fact ({}, "key", escapeHtml (row.key))
         << "</p></div></div>\n"
         << "<img class=\"waveform\" src=\"" << name << ".png\" width=\"" << juce::String (waveformWidth) << "\" height=\""
         << juce::String (waveformHeight) << "\" alt=\"" << name << ": input above, output below\">\n"
         << "<div class=\"listen\"><audio class=\"player\" controls preload=\"metadata\" src=\"" << name << ".wav\"></audio>"
         << "<a class=\"recipe\" href=\"" << name << ".marovane\" title=\"" << name << ".marovane\" download>recipe</a></div>\n"
         << "</li>\n";
    return html;
}
} // namespace

juce::String contactSheetHtml (const ContactSheetHeading& heading, const std::vector<ContactSheetRow>& rows)
{
    const auto title = "Marovane accidents of " + escapeHtml (heading.inputName);
    juce::String html;
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" << title << "</title>\n"
         << "<style>" << style << "</style>\n</head>\n<body>\n"
         << "<h1>" << title << "</h1>\n"
         << "<p class=\"batch\">" << juce::String ((int) rows.size()) << " of " << juce::String (heading.accidentsAsked)
         << " accidents at " << juce::String (heading.bpm, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".")
         << " BPM, " << escapeHtml (heading.sampleFormat)
         << ". Each picture shows the input above and the accident below, on one time line.</p>\n"
         << "<ol class=\"accidents\">\n";
    for (const auto& row : rows)
        html << rowHtml (row);
    html << "</ol>\n</body>\n</html>\n";
    return html;
}
} // namespace marovane::render
