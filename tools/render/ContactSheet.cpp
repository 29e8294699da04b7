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
// without a frame.
constexpr const char* style = R"(
body { margin: 24px; background: #f2e8d5; color: #17272a; font: 14px/1.4 sans-serif; }
h1 { font-size: 20px; letter-spacing: 0.08em; margin: 0 0 4px; }
p.batch { margin: 0 0 16px; color: #27383a; }
table { border-collapse: collapse; }
th, td { padding: 6px 10px; border-bottom: 1px solid #ddd2bd; text-align: left; vertical-align: middle; }
th { font-size: 12px; letter-spacing: 0.06em; text-transform: uppercase; color: #27383a; }
td.number { font-weight: bold; font-size: 18px; }
td.chain { font-weight: bold; min-width: 160px; max-width: 200px; }
td.seed, td.wild, td.key { white-space: nowrap; }
.warning { color: #b0321f; }
img { display: block; }
audio { width: 230px; }
)";

juce::String cell (const juce::String& cssClass, const juce::String& html)
{
    return "<td" + (cssClass.isEmpty() ? juce::String() : " class=\"" + cssClass + "\"") + ">" + html + "</td>";
}

juce::String rowHtml (const ContactSheetRow& row)
{
    const auto name = escapeHtml (row.name);
    juce::String chain = escapeHtml (row.chain);
    if (row.warning.isNotEmpty())
        chain << "<br><span class=\"warning\">" << escapeHtml (row.warning) << "</span>";

    juce::String html;
    html << "<tr id=\"" << name << "\">"
         << cell ("number", juce::String (row.number))
         << cell ("chain", chain)
         << cell ("seed", juce::String ((juce::uint64) row.seed))
         << cell ("wild", juce::String (row.wild, 2))
         << cell ("source", escapeHtml (row.source))
         << cell ("key", escapeHtml (row.key))
         << cell ("waveform", "<img src=\"" + name + ".png\" width=\"" + juce::String (waveformWidth) + "\" height=\""
                                  + juce::String (waveformHeight) + "\" alt=\"" + name + ": input above, output below\">")
         << cell ("player", "<audio controls preload=\"metadata\" src=\"" + name + ".wav\"></audio>")
         << cell ("recipe", "<a href=\"" + name + ".marovane\" title=\"" + name + ".marovane\" download>recipe</a>")
         << "</tr>\n";
    return html;
}
} // namespace

juce::String contactSheetHtml (const ContactSheetHeading& heading, const std::vector<ContactSheetRow>& rows)
{
    const auto title = "Marovane accidents of " + escapeHtml (heading.inputName);
    juce::String html;
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << title << "</title>\n"
         << "<style>" << style << "</style>\n</head>\n<body>\n"
         << "<h1>" << title << "</h1>\n"
         << "<p class=\"batch\">" << juce::String ((int) rows.size()) << " of " << juce::String (heading.accidentsAsked)
         << " accidents at " << juce::String (heading.bpm, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".")
         << " BPM, " << escapeHtml (heading.sampleFormat)
         << ". Each picture shows the input above and the accident below, on one time line.</p>\n"
         << "<table>\n<thead><tr><th>#</th><th>Chain</th><th>Seed</th><th>Wild</th><th>Source</th><th>Key</th>"
         << "<th>Input / output</th><th>Listen</th><th>Recipe</th></tr></thead>\n<tbody>\n";
    for (const auto& row : rows)
        html << rowHtml (row);
    html << "</tbody>\n</table>\n</body>\n</html>\n";
    return html;
}
} // namespace marovane::render
