// marovane_engaged_session: puts the state of an engaged accident into a saved session of
// the DAW, where the DAW keeps the plug-in's state, as the plug-in itself would have saved
// it had the user pressed MAKE IT HAPPEN before saving. The DAW test then reopens the
// session and listens whether the accident still plays.
//   marovane_engaged_session lv2  SESSION_DIR SEED
//   marovane_engaged_session vst3 SESSION_DIR SEED
// Exit status 0 when the state was replaced, 1 (with a line on the standard error) when
// the session holds no state of the plug-in to replace.
#include "PluginProcessor.h"

#include <cstdio>

namespace
{
int failWith (const juce::String& message)
{
    std::fprintf (stderr, "marovane_engaged_session: %s\n", message.toRawUTF8());
    return 1;
}

/** The processor's own state after MAKE IT HAPPEN on a few seconds of material. */
juce::MemoryBlock engagedState (uint32_t seed)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    MarovaneAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int frame = 0;
    const auto play = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // A plucked 220 Hz tone twice a second: material with rhythm and pitch.
            for (int i = 0; i < blockSize; ++i, ++frame)
            {
                const double t = (frame % 24000) / rate;
                const auto v = (float) (0.5 * std::exp (-6.0 * t) * std::sin (juce::MathConstants<double>::twoPi * 220.0 * frame / rate));
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            processor.processBlock (buffer, midi);
        }
    };
    play (4 * 48000 / blockSize);
    processor.triggerWithSeed (seed);
    play (8); // the recipe is taken over at the next block

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** The newest state file the DAW wrote for the LV2 plug-in; its state string is the
    framework's base64 form of the plug-in's state. */
int replaceLv2State (const juce::File& session, const juce::MemoryBlock& state)
{
    auto files = session.getChildFile ("plugins").findChildFiles (juce::File::findFiles, true, "state.ttl");
    if (files.isEmpty())
        return failWith ("no LV2 state in " + session.getFullPathName());

    const juce::String marker = ":StateString> \"";
    int replaced = 0;
    for (auto& file : files)
    {
        auto text = file.loadFileAsString();
        const int start = text.indexOf (marker);
        if (start < 0)
            continue;
        const int valueStart = start + marker.length();
        const int valueEnd = text.indexOfChar (valueStart, '"');
        text = text.replaceSection (valueStart, valueEnd - valueStart, state.toBase64Encoding());
        if (! file.replaceWithText (text))
            return failWith ("cannot write " + file.getFullPathName());
        ++replaced;
    }
    return replaced > 0 ? 0 : failWith ("no state string of the plug-in in " + session.getFullPathName());
}

/** The VST3 chunk in the session file: a preset-file image (header with the class id,
    the component's state, then a list of the chunks in it) in standard base64. */
int replaceVst3State (const juce::File& session, const juce::MemoryBlock& state)
{
    const auto sessionFiles = session.findChildFiles (juce::File::findFiles, false, "*.ardour");
    if (sessionFiles.size() != 1)
        return failWith ("no single session file in " + session.getFullPathName());
    const auto& file = sessionFiles.getReference (0);
    auto text = file.loadFileAsString();
    const int start = text.indexOf ("<chunk>");
    const int end = text.indexOf (start, "</chunk>");
    if (start < 0 || end < 0)
        return failWith ("no VST3 chunk in " + file.getFullPathName());

    juce::MemoryOutputStream old;
    const int valueStart = start + 7;
    if (! juce::Base64::convertFromBase64 (old, text.substring (valueStart, end)) || old.getDataSize() < 48)
        return failWith ("the VST3 chunk does not decode");
    const auto* header = static_cast<const char*> (old.getData());

    constexpr juce::int64 headerSize = 48; // "VST3", version, 32-character class id, list offset
    juce::MemoryOutputStream image;
    image.write (header, 40);
    image.writeInt64 (headerSize + (juce::int64) state.getSize());
    image.write (state.getData(), state.getSize());
    image.write ("List", 4);
    image.writeInt (1);
    image.write ("Comp", 4);
    image.writeInt64 (headerSize);
    image.writeInt64 ((juce::int64) state.getSize());

    text = text.replaceSection (valueStart, end - valueStart,
                                juce::Base64::toBase64 (image.getData(), image.getDataSize()));
    return file.replaceWithText (text) ? 0 : failWith ("cannot write " + file.getFullPathName());
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 4)
        return failWith ("usage: marovane_engaged_session lv2|vst3 SESSION_DIR SEED");
    const juce::String format (argv[1]);
    const juce::File session (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const auto seed = (uint32_t) juce::String (argv[3]).getLargeIntValue();

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto state = engagedState (seed);
    if (format == "lv2")
        return replaceLv2State (session, state);
    if (format == "vst3")
        return replaceVst3State (session, state);
    return failWith ("unknown format " + format);
}
