#pragma once

#include <juce_core/juce_core.h>

namespace marovane::render
{
/** A progress bar on the standard error, drawn only when that is a terminal and only once
    the work has taken more than a moment; a quick render or a redirected run stays silent. */
class ConsoleProgress
{
public:
    explicit ConsoleProgress (juce::int64 totalFrames);
    ~ConsoleProgress();

    void setLabel (const juce::String& newLabel) { label = newLabel; }
    void advance (juce::int64 frames);
    /** Removes the bar, leaving the line clean for whatever is printed next. */
    void finish();

private:
    void draw();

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
