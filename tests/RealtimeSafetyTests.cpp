// The audio path must never allocate: a counting global operator new, armed only on the
// thread and for the span of processBlock, fails the test on any allocation there.
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool armed = false;
std::atomic<int> allocationsWhileArmed { 0 };

void* countedAllocation (std::size_t size)
{
    if (armed)
        allocationsWhileArmed.fetch_add (1);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace marovane::test;

namespace
{
/** Runs processBlock with the allocation counter armed; returns how many allocations it saw. */
int allocationsDuring (Processor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    allocationsWhileArmed = 0;
    armed = true;
    p.processBlock (buffer, midi);
    armed = false;
    return allocationsWhileArmed.load();
}
} // namespace

TEST (RealtimeSafety, TheCounterSeesAnAllocation)
{
    // Proves the guard itself works, so a pass below means something.
    allocationsWhileArmed = 0;
    armed = true;
    auto* leak = new int (3);
    armed = false;
    delete leak;
    EXPECT_EQ (allocationsWhileArmed.load(), 1);
}

TEST (RealtimeSafety, ProcessBlockNeverAllocates)
{
    auto p = makePrepared (48000.0, 512);
    FixedTempoPlayHead head (97.0);
    p->setPlayHead (&head);
    p->keyConfidence = 0.8f;

    juce::AudioBuffer<float> buffer (2, 4096);
    int frame = 0;
    const auto fill = [&] (int n)
    {
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, musicLike (frame + i, ch, 48000.0));
        frame += n;
    };

    const int blockSizes[] = { 512, 1, 0, 17, 4096, 333 };
    for (int strategy = 0; strategy < 9; ++strategy)
    {
        Recipe r;
        r.primary = strategy;
        r.secondary = (strategy + 1) % 9;
        r.tertiary = (strategy + 2) % 9;
        r.count = 3;
        r.cloud = r.shimmer = true;
        MarovaneAudioProcessor::EngineRequests requests;
        requests.engage = requests.resetLevelGain = requests.resetLevelTarget = true;
        requests.clearAll = strategy == 4;   // a CLEAR MEMORY taken over mid-stream
        p->publishRecipe (r, requests);

        for (int n : blockSizes)
        {
            fill (n);
            ASSERT_EQ (allocationsDuring (*p, buffer), 0) << "strategy " << strategy << ", block " << n;
        }
        p->replaceCurrentRecipe (r);   // UNDO / recall / restore path
        fill (256);
        ASSERT_EQ (allocationsDuring (*p, buffer), 0);
    }
    p->setPlayHead (nullptr);
}
