#include "Console.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace marovane::render
{
namespace
{
// Set by the signal handler, read by every worker of a batch: a lock-free atomic is safe
// in both places, where a volatile flag would be a data race between the threads.
std::atomic<bool> interruptRequested { false };
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");

extern "C" void onInterrupt (int) { interruptRequested.store (true); }

constexpr juce::uint32 quietMs = 400;     // a render shorter than this shows no bar
constexpr juce::uint32 redrawMs = 100;
constexpr int barWidth = 32;
} // namespace

void installInterruptHandlers()
{
    for (int sig : { SIGINT, SIGTERM, SIGHUP })
        std::signal (sig, onInterrupt);
}

bool wasInterrupted() { return interruptRequested.load(); }

//==============================================================================
ConsoleProgress::ConsoleProgress (juce::int64 totalFrames)
    : enabled (isatty (STDERR_FILENO) != 0),
      total (juce::jmax ((juce::int64) 1, totalFrames)),
      startMs (juce::Time::getMillisecondCounter())
{
}

ConsoleProgress::~ConsoleProgress() { finish(); }

void ConsoleProgress::setLabel (const juce::String& newLabel)
{
    const std::lock_guard<std::mutex> hold (lock);
    label = newLabel;
}

void ConsoleProgress::advance (juce::int64 frames)
{
    if (! enabled)
        return;   // nothing to draw: no lock for the workers to share on every block
    const std::lock_guard<std::mutex> hold (lock);
    done += frames;

    const auto now = juce::Time::getMillisecondCounter();
    if (now - startMs < quietMs || (drawn && now - lastDrawMs < redrawMs))
        return;
    lastDrawMs = now;
    draw();
}

void ConsoleProgress::draw()
{
    const double fraction = juce::jlimit (0.0, 1.0, (double) done / (double) total);
    const int filled = (int) (fraction * barWidth);
    const auto line = "rendering [" + juce::String::repeatedString ("#", filled)
                    + juce::String::repeatedString ("-", barWidth - filled) + "] "
                    + juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) + "%"
                    + (label.isEmpty() ? juce::String() : "  " + label);
    std::fprintf (stderr, "\r%s\033[K", line.toRawUTF8());
    std::fflush (stderr);
    drawn = true;
}

void ConsoleProgress::finish()
{
    const std::lock_guard<std::mutex> hold (lock);
    erase();
}

void ConsoleProgress::printLine (const juce::String& line, bool toStandardError)
{
    const std::lock_guard<std::mutex> hold (lock);
    erase();
    auto* stream = toStandardError ? stderr : stdout;
    std::fputs ((line + "\n").toRawUTF8(), stream);
    std::fflush (stream);
}

void ConsoleProgress::erase()
{
    if (! drawn)
        return;
    std::fprintf (stderr, "\r\033[K");
    std::fflush (stderr);
    drawn = false;
}
} // namespace marovane::render
