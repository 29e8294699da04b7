// The host may open and close the window any number of times while audio runs: nothing
// may pile up, and the audio thread must keep going the whole time.
#include "EditorTestSupport.h"

#include <atomic>
#include <thread>

using namespace editortest;

namespace
{
    /** Plays blocks of a quiet tone on its own thread, as a host's audio callback would. */
    class AudioThread
    {
    public:
        explicit AudioThread (MarovaneAudioProcessor& p) : processor (p)
        {
            processor.prepareToPlay (44100.0, 512);
            thread = std::thread ([this]
            {
                juce::AudioBuffer<float> block (2, 512);
                juce::MidiBuffer midi;
                float phase = 0.0f;
                while (! stop.load())
                {
                    for (int n = 0; n < block.getNumSamples(); ++n, phase += 0.06f)
                        for (int ch = 0; ch < 2; ++ch)
                            block.setSample (ch, n, 0.25f * std::sin (phase));
                    processor.processBlock (block, midi);
                    blocks.fetch_add (1);
                }
            });
        }

        ~AudioThread()
        {
            stop = true;
            thread.join();
        }

        /** Waits (bounded) until the audio thread finishes `count` more blocks. */
        bool advances (int count) const
        {
            const auto target = blocks.load() + count;
            const auto deadline = juce::Time::getMillisecondCounter() + 5000;
            while (blocks.load() < target)
            {
                if (juce::Time::getMillisecondCounter() > deadline)
                    return false;
                std::this_thread::yield();
            }
            return true;
        }

        std::atomic<long> blocks { 0 };

    private:
        MarovaneAudioProcessor& processor;
        std::atomic<bool> stop { false };
        std::thread thread;
    };
}

using EditorLifecycle = EditorTest;

TEST_F (EditorLifecycle, FiftyOpeningsWhileAudioRunsNeverStallTheAudio)
{
    AudioThread audio (processor);

    const auto useWindow = [this, &audio] (int round)
    {
        auto editor = openEditor();
        pumpMessages (5);
        editor->wildSlider.setValue ((round % 10) / 10.0, juce::sendNotificationSync);
        click (editor->makeItHappenButton);
        editor->slotClicked (round % 4, juce::ModifierKeys());
        editor->timerCallback();
        (void) snapshot (*editor);
        if (round % 7 == 0)
            click (editor->clearMemoryButton);
        // The audio thread keeps running while the window is open and busy.
        EXPECT_TRUE (audio.advances (2)) << "round " << round;
    };

    // Leaks are caught where they can be told apart from caches that live for the whole
    // process (fonts, glyphs, the decoded skin): LeakSanitizer runs this test in the
    // sanitizer build and reports anything still allocated and unreachable at exit.
    for (int round = 0; round < 50; ++round)
        useWindow (round);
    processor.clearMemoryAndReset (true);
    pumpMessages (20);
    EXPECT_TRUE (audio.advances (2));
}
