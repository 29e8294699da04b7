#pragma once

// Shared fixtures for the window's tests: a processor with its preset folder and temporary
// folder redirected into a throw-away directory, functions to click, pump messages, tick
// the refresh and read pixels.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "engine/ProcessorProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace editortest
{
    /** Sets an environment variable for the lifetime of the object, then restores it. */
    class ScopedEnv
    {
    public:
        ScopedEnv (const char* name, const juce::String& value) : variable (name)
        {
            if (const char* old = std::getenv (name))
                previous = juce::String (old);
            ::setenv (name, value.toRawUTF8(), 1);
        }
        ~ScopedEnv()
        {
            if (previous)
                ::setenv (variable, previous->toRawUTF8(), 1);
            else
                ::unsetenv (variable);
        }

    private:
        const char* variable;
        std::optional<juce::String> previous;
    };

    /** Delivers pending messages (asynchronous notifications, triggered clicks). */
    inline void pumpMessages (int milliseconds = 30)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    inline void click (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages();
    }

    inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getARGB();
    }

    inline juce::Image snapshot (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    /** Fills a slot as a capture would: audio whose 48 waveform bins peak at `peakOfBin`. */
    template <typename PeakOfBin>
    void fillSlot (MarovaneAudioProcessor& p, int slot, PeakOfBin peakOfBin, int samples = 48 * 100)
    {
        const juce::ScopedLock lock (inside (p).slotLock());
        auto& s = inside (p).slots()[(size_t) slot];
        s.audio.setSize (2, samples);
        s.audio.clear();
        for (int bin = 0; bin < 48; ++bin)
            for (int ch = 0; ch < 2; ++ch)
                s.audio.setSample (ch, bin * samples / 48 + 3, (float) peakOfBin (bin));
        s.recipe = p.getCurrentRecipe();
        s.filled = true;
    }

    /** Keeps the user's real folders out of reach: presets go under a temporary home folder
        and exported slot files to a temporary folder, both removed afterwards. */
    class EditorTest : public ::testing::Test
    {
    protected:
        juce::File sandbox = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("marovane-editor-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false);
            f.createDirectory();
            return f;
        }();
        juce::File homeFolder = [this] { auto f = sandbox.getChildFile ("home"); f.createDirectory(); return f; }();
        juce::File configFolder = [this] { auto f = homeFolder.getChildFile (".config"); f.createDirectory(); return f; }();
        juce::File tempFolder = [this] { auto f = sandbox.getChildFile ("tmp"); f.createDirectory(); return f; }();
        // JUCE 7 on Linux finds the application-data folder under "~/.config" and ignores
        // XDG_CONFIG_HOME, so HOME moves too.
        ScopedEnv home { "HOME", homeFolder.getFullPathName() };
        ScopedEnv config { "XDG_CONFIG_HOME", configFolder.getFullPathName() };
        ScopedEnv temp { "TMPDIR", tempFolder.getFullPathName() };

        MarovaneAudioProcessor processor;

        std::unique_ptr<MarovaneAudioProcessorEditor> openEditor()
        {
            return std::make_unique<MarovaneAudioProcessorEditor> (processor);
        }

        void setStatus (const juce::String& text)
        {
            processor.setStatus (text);
        }

        ~EditorTest() override { sandbox.deleteRecursively(); }
    };
}
