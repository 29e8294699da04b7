#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace marovane::render
{
/** The lowest and highest sample (of either channel) in each column of a picture that
    spans a known number of frames, gathered block by block as the audio streams past. */
class WaveformPeaks
{
public:
    WaveformPeaks (int columns, juce::int64 totalFrames);

    /** The next numFrames frames of the stream, from channels 0 and 1 of buffer. */
    void add (const juce::AudioBuffer<float>& buffer, int numFrames);

    int getNumColumns() const { return (int) lows.size(); }
    /** Whether any frame fell into the column; an empty column is drawn as a gap. */
    bool hasFrames (int column) const { return lows[(size_t) column] <= highs[(size_t) column]; }
    float getLow (int column) const { return lows[(size_t) column]; }
    float getHigh (int column) const { return highs[(size_t) column]; }

private:
    juce::int64 total, seen = 0;
    std::vector<float> lows, highs;
};

/** Input above, output below, on the house paper; no text, so it draws without fonts. */
struct WaveformColours
{
    static constexpr juce::uint32 paper = 0xfff2e8d5;
    static constexpr juce::uint32 axis = 0xffddd2bd;
    static constexpr juce::uint32 input = 0xff2f5d66;
    static constexpr juce::uint32 output = 0xffb0321f;
};

inline constexpr int waveformWidth = 480;
inline constexpr int waveformLaneHeight = 56;
inline constexpr int waveformGap = 8;
inline constexpr int waveformHeight = 2 * waveformLaneHeight + waveformGap;

/** Both lanes, each column a line from its lowest to its highest sample, full scale at
    the lane's edges (louder samples are held there). Drawn by the software renderer. */
juce::Image drawWaveformPicture (const WaveformPeaks& input, const WaveformPeaks& output);

/** The picture as PNG bytes. */
juce::MemoryBlock encodePng (const juce::Image& picture);
} // namespace marovane::render
