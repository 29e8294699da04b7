#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace marovane::render
{
/** A progress bar on the standard error, drawn only when that is a terminal and only once
    the work has taken more than a moment; a quick render or a redirected run stays silent.
    One bar for the whole work: any thread may advance it, label it or print above it. */
class ConsoleProgress
{
public:
    explicit ConsoleProgress (juce::int64 totalFrames);
    ~ConsoleProgress();

    void setLabel (const juce::String& newLabel);
    void advance (juce::int64 frames);
    /** Removes the bar, leaving the line clean for whatever is printed next. */
    void finish();
    /** Removes the bar and writes line (with its line break) to the standard output, or to
        the standard error; the bar comes back at the next advance. */
    void printLine (const juce::String& line, bool toStandardError = false);

private:
    void draw();
    void erase();

    std::mutex lock;

    const bool enabled;
    const juce::int64 total;
    juce::int64 done = 0;
    juce::String label;
    const juce::uint32 startMs;
    juce::uint32 lastDrawMs = 0;
    bool drawn = false;
};

/** Ctrl-C, SIGTERM and SIGHUP ask the render to stop; the staged files are then removed. */
void installInterruptHandlers();
bool wasInterrupted();
} // namespace marovane::render
