/*
 * Builds JSON text from members appended in order. Each scalar add turns its value into finished
 * JSON text at once (number, quote or a literal), while nested objects and arrays are kept as
 * JsonObject copies and written out only when toString walks them, two spaces per level.
 * describeProcessor fills an analysis object and a recipe object from the processor, then nests
 * both in a report beside the wild amount and the description texts.
 */
#include "Report.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdio>

namespace marovane::render
{
juce::String JsonObject::number (float value)
{
    // NaN and both infinities become null, so the output always stays valid JSON.
    if (! std::isfinite (value))
        return "null";   // JSON has no NaN or infinity
    char text[32];
    // Nine significant digits round-trip any float; 0.1f, for example, is written as 0.100000001.
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    return text;
}

juce::String JsonObject::quote (const juce::String& text)
{
    juce::String out ("\"");
    for (auto c : text)
    {
        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            default:
                if (c < 0x20)
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    out << juce::String::charToString (c);
        }
    }
    return out + "\"";
}

JsonObject& JsonObject::add (const juce::String& key, float value) { members.push_back ({ key, number (value), {} }); return *this; }
JsonObject& JsonObject::add (const juce::String& key, int value) { members.push_back ({ key, juce::String (value), {} }); return *this; }
// Widened to 64 bits before conversion, so the value is written as its unsigned decimal.
JsonObject& JsonObject::add (const juce::String& key, uint32_t value) { members.push_back ({ key, juce::String ((juce::uint64) value), {} }); return *this; }
JsonObject& JsonObject::add (const juce::String& key, bool value) { members.push_back ({ key, value ? "true" : "false", {} }); return *this; }
JsonObject& JsonObject::add (const juce::String& key, const juce::String& value) { members.push_back ({ key, quote (value), {} }); return *this; }

JsonObject& JsonObject::add (const juce::String& key, const JsonObject& value)
{
    // The single nested object is held as a one-element vector; toString reads it back with
    // front().
    members.push_back ({ key, {}, { value }, Member::Kind::object });
    return *this;
}

JsonObject& JsonObject::add (const juce::String& key, const std::vector<JsonObject>& values)
{
    members.push_back ({ key, {}, values, Member::Kind::array });
    return *this;
}

JsonObject& JsonObject::add (const juce::String& key, const juce::StringArray& values)
{
    juce::StringArray quoted;
    for (const auto& v : values)
        quoted.add (quote (v));
    // A string array is flattened into one finished scalar here, which is why it prints on one
    // line while arrays of objects get a line per element.
    members.push_back ({ key, "[" + quoted.joinIntoString (", ") + "]", {} });
    return *this;
}

juce::String JsonObject::toString (int depth) const
{
    const auto pad = [] (int d) { return juce::String::repeatedString ("  ", d); };
    // An empty object writes {} with no newline, so an empty nested object stays on its key's
    // line.
    if (members.empty())
        return "{}";

    juce::String out ("{\n");
    for (size_t i = 0; i < members.size(); ++i)
    {
        const auto& m = members[i];
        out << pad (depth + 1) << quote (m.key) << ": ";
        switch (m.kind)
        {
            case Member::Kind::scalar: out << m.scalar; break;
            // The nested object starts on the key's line and is given depth + 1, so its closing
            // brace lines up with its key.
            case Member::Kind::object: out << m.objects.front().toString (depth + 1); break;
            case Member::Kind::array:
                if (m.objects.empty())
                {
                    out << "[]";
                    break;
                }
                out << "[\n";
                for (size_t j = 0; j < m.objects.size(); ++j)
                    out << pad (depth + 2) << m.objects[j].toString (depth + 2) << (j + 1 < m.objects.size() ? ",\n" : "\n");
                out << pad (depth + 1) << "]";
                break;
        }
        // Every member but the last is followed by a comma.
        out << (i + 1 < members.size() ? ",\n" : "\n");
    }
    return out + pad (depth) + "}";
}

//==============================================================================
JsonObject describeProcessor (const MarovaneAudioProcessor& p)
{
    // The analysis results and the recipe are taken once each, so every field of a section comes
    // from the same snapshot.
    const auto a = p.getAnalysisResults();
    JsonObject analysis;
    analysis.add ("recentRms", a.recentRms)
        .add ("recentPeak", a.recentPeak)
        .add ("onsetDensity", a.onsetDensity)
        .add ("relativeFlux", a.relativeFlux)
        .add ("stereoWidth", a.stereoWidth)
        .add ("fluxLevel", a.fluxLevel)
        .add ("repetition", a.repetition)
        .add ("sparseness", a.sparseness)
        .add ("rhythmicSource", a.rhythmicSource)
        .add ("sustainedSource", a.sustainedSource)
        .add ("keyRoot", a.keyRoot)
        .add ("keyMinor", a.keyMinor)
        .add ("keyConfidence", a.keyConfidence);

    const auto r = p.getCurrentRecipe();
    JsonObject recipe;
    recipe.add ("seed", r.seed)
        .add ("primary", r.primary)
        .add ("secondary", r.secondary)
        .add ("tertiary", r.tertiary)
        .add ("count", r.count)
        .add ("mix", r.mix)
        .add ("intensity", r.intensity)
        .add ("feedback", r.feedback)
        .add ("sliceDiv", r.sliceDiv)
        .add ("rotation", r.rotation)
        .add ("cloud", r.cloud)
        .add ("shimmer", r.shimmer)
        .add ("fluke", r.fluke);

    JsonObject report;
    report.add ("analysis", analysis)
        .add ("recipe", recipe)
        .add ("wild", p.wildAmount.load())
        .add ("source", p.getSourceDescription())
        .add ("chain", p.getChainDescription())
        .add ("key", p.getKeyDescription())
        .add ("status", p.getStatus())
        .add ("presetName", p.getPresetName());
    return report;
}
} // namespace marovane::render
