/*
 * Gathers the lowest and highest sample per picture column while audio streams in, then paints an
 * input lane above an output lane into a software image, which can be encoded as PNG. Each column
 * starts with an inverted range, so any column no frame reaches stays empty. Calls to add must
 * arrive in stream order, because the frame counter only advances.
 */
#include "WaveformPicture.h"

#include <cmath>
#include <limits>

namespace marovane::render
{
WaveformPeaks::WaveformPeaks (int columns, juce::int64 totalFrames)
    : total (juce::jmax ((juce::int64) 1, totalFrames)),
      lows ((size_t) columns, std::numeric_limits<float>::max()),
      highs ((size_t) columns, std::numeric_limits<float>::lowest())
{
}

void WaveformPeaks::add (const juce::AudioBuffer<float>& buffer, int numFrames)
{
    const auto columns = (juce::int64) lows.size();
    for (int i = 0; i < numFrames; ++i, ++seen)
    {
        // With 480 columns and 48000 total frames, frame 100 maps to column 1; frames past the
        // total land in the last column.
        const auto column = (size_t) juce::jmin (columns - 1, seen * columns / total);
        for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
        {
            const float x = buffer.getSample (ch, i);
            // A column that holds only NaN or infinite samples stays empty.
            if (! std::isfinite (x))
                continue;
            lows[column] = juce::jmin (lows[column], x);
            highs[column] = juce::jmax (highs[column], x);
        }
    }
}

namespace
{
void drawLane (juce::Graphics& g, const WaveformPeaks& peaks, int top, juce::Colour colour)
{
    const float middle = (float) top + waveformLaneHeight * 0.5f;
    const float halfHeight = waveformLaneHeight * 0.5f;
    // Positive samples go up because image y grows downward; with top 0, sample 0.5 gives 28 − 14
    // = 14.
    const auto toY = [&] (float sample) { return middle - juce::jlimit (-1.0f, 1.0f, sample) * halfHeight; };

    g.setColour (juce::Colour (WaveformColours::axis));
    g.fillRect (0, (int) middle, waveformWidth, 1);

    g.setColour (colour);
    const int columns = juce::jmin (waveformWidth, peaks.getNumColumns());
    for (int x = 0; x < columns; ++x)
    {
        if (! peaks.hasFrames (x))
            continue;
        // At least one pixel tall, so silence still shows as a line on the axis.
        const float y1 = toY (peaks.getHigh (x));
        const float y2 = juce::jmax (toY (peaks.getLow (x)), y1 + 1.0f);
        g.fillRect (juce::Rectangle<float> ((float) x, y1, 1.0f, y2 - y1));
    }
}
} // namespace

juce::Image drawWaveformPicture (const WaveformPeaks& input, const WaveformPeaks& output)
{
    // A software image: drawn the same with or without a display.
    juce::Image picture (juce::Image::RGB, waveformWidth, waveformHeight, false, juce::SoftwareImageType());
    juce::Graphics g (picture);
    g.fillAll (juce::Colour (WaveformColours::paper));
    drawLane (g, input, 0, juce::Colour (WaveformColours::input));
    // 56 + 8 puts the output lane at y 64.
    drawLane (g, output, waveformLaneHeight + waveformGap, juce::Colour (WaveformColours::output));
    return picture;
}

juce::MemoryBlock encodePng (const juce::Image& picture)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);
    return png.getMemoryBlock();
}
} // namespace marovane::render
