#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

class MarovaneAudioProcessor;

namespace marovane::render
{
/** A JSON object written member by member, in the order added. Numbers that come from
    single-precision values are written with 9 significant digits, enough to give back
    the very same float. */
class JsonObject
{
public:
    JsonObject& add (const juce::String& key, float value);
    JsonObject& add (const juce::String& key, int value);
    JsonObject& add (const juce::String& key, uint32_t value);
    JsonObject& add (const juce::String& key, bool value);
    JsonObject& add (const juce::String& key, const juce::String& value);
    JsonObject& add (const juce::String& key, const char* value) { return add (key, juce::String (value)); }
    JsonObject& add (const juce::String& key, const JsonObject& value);
    JsonObject& add (const juce::String& key, const std::vector<JsonObject>& values);
    /** An array of strings, written on one line. */
    JsonObject& add (const juce::String& key, const juce::StringArray& values);

    /** Two spaces per level, one member per line. */
    juce::String toString (int depth = 0) const;

    static juce::String quote (const juce::String& text);
    static juce::String number (float value);

private:
    struct Member
    {
        juce::String key;
        juce::String scalar;                 // a complete JSON scalar, when not nested
        std::vector<JsonObject> objects;     // the nested object, or the array's elements
        enum class Kind { scalar, object, array } kind = Kind::scalar;
    };
    std::vector<Member> members;
};

/** What the processor knows after a render: analysis, recipe, wild amount and texts. */
JsonObject describeProcessor (const MarovaneAudioProcessor& processor);
} // namespace marovane::render
