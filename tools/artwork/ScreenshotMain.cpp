// Renders the real plug-in window offscreen into a PNG, after a short performance: a few
// seconds of music through the processor, MAKE IT HAPPEN, two memory captures and one
// refresh of the window. No display is needed.
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <cstdlib>
#include <iostream>

namespace
{
    /** Plucked minor chords at 120 BPM: something for the analysis and the tiles to show. */
    void playMusic (MarovaneAudioProcessor& processor, double seconds)
    {
        constexpr double rate = 44100.0;
        constexpr int blockSize = 512;
        const double notes[] = { 220.0, 261.63, 329.63, 392.0 };
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::int64 n = 0;

        for (juce::int64 end = (juce::int64) (seconds * rate); n < end;)
        {
            for (int i = 0; i < blockSize; ++i, ++n)
            {
                const auto t = (double) n / rate;
                const auto beat = std::fmod (t, 0.5);
                const auto envelope = std::exp (-beat * 7.0);
                const auto chord = (int) (t / 2.0) % 4;
                double s = 0.0;
                for (int v = 0; v < 3; ++v)
                    s += std::sin (juce::MathConstants<double>::twoPi * notes[(chord + v) % 4] * t);
                const auto sample = (float) (0.22 * envelope * s);
                buffer.setSample (0, i, sample);
                buffer.setSample (1, i, sample * 0.9f);
            }
            processor.processBlock (buffer, midi);
        }
    }
}

int main (int argc, char** argv)
{
    // Optional: a scale factor and a window area (x y w h) to inspect details closely.
    if (argc != 2 && argc != 3 && argc != 7)
    {
        std::cerr << "usage: marovane_screenshot <output.png> [scale [x y w h]]\n";
        return 2;
    }
    const auto scale = argc >= 3 ? juce::String (argv[2]).getFloatValue() : 1.0f;
    if (! (scale > 0.0f && scale <= 8.0f))
    {
        std::cerr << "marovane_screenshot: the scale must lie between 0 and 8\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    // The picture shows a fresh installation: the user's own presets stay out of it, and
    // nothing is written under the real home folder (the preset folder is created on
    // first listing). JUCE finds that folder under HOME on Linux.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("marovane-screenshot-home", {}, false);
    home.getChildFile (".config").createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    struct RemoveWhenDone { juce::File folder; ~RemoveWhenDone() { folder.deleteRecursively(); } } removeHome { home };

    MarovaneAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    playMusic (processor, 9.0);
    processor.wildAmount = 0.64f;
    processor.trigger();
    playMusic (processor, 1.0);
    processor.captureSlot (0);
    playMusic (processor, 2.0);
    processor.captureSlot (1);

    juce::Image image;
    {
        MarovaneAudioProcessorEditor editor (processor);
        // Let the slider's first notification arrive, then refresh once as the timer would.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        editor.timerCallback();
        auto area = editor.getLocalBounds();
        if (argc == 7)
            area = area.getIntersection ({ juce::String (argv[3]).getIntValue(), juce::String (argv[4]).getIntValue(),
                                           juce::String (argv[5]).getIntValue(), juce::String (argv[6]).getIntValue() });
        if (area.isEmpty())
        {
            std::cerr << "marovane_screenshot: the area lies outside the window\n";
            return 2;
        }
        image = editor.createComponentSnapshot (area, true, scale);
    }

    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream (image, out) || (out.flush(), out.getStatus().failed()))
        {
            std::cerr << "marovane_screenshot: could not write " << file.getFullPathName() << "\n";
            return 2;
        }
    }
    if (! temp.overwriteTargetFileWithTemporary())
    {
        std::cerr << "marovane_screenshot: could not write " << file.getFullPathName() << "\n";
        return 2;
    }
    std::cout << file.getFullPathName() << "\n";
    return 0;
}
