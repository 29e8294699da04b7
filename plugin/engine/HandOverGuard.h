#pragma once

#include <atomic>
#include <thread>

/**
    Guards the small group of values the message side hands to the audio thread.

    Writers (message thread, host threads) call lock(): they spin, yielding, until the
    guard is free; they hold it only for a few record copies. The audio thread calls
    tryLock() once at the start of a block: one atomic exchange that never waits. When
    it fails, the audio thread keeps playing what it has and takes the change over at
    the next block.
*/
class HandOverGuard
{
public:
    void lock() noexcept
    {
        while (busy.exchange (true, std::memory_order_acquire))
            std::this_thread::yield();
    }

    bool tryLock() noexcept { return ! busy.exchange (true, std::memory_order_acquire); }

    void unlock() noexcept { busy.store (false, std::memory_order_release); }

    /** Holds the guard for a scope on the message or host side. */
    struct ScopedLock
    {
        explicit ScopedLock (HandOverGuard& g) noexcept : guard (g) { guard.lock(); }
        ~ScopedLock() { guard.unlock(); }
        HandOverGuard& guard;
        ScopedLock (const ScopedLock&) = delete;
        ScopedLock& operator= (const ScopedLock&) = delete;
    };

    /** The change a hand-over makes by default beside its own: none. */
    struct NoChange
    {
        void operator()() const noexcept {}
    };

private:
    std::atomic<bool> busy { false };
    static_assert (std::atomic<bool>::is_always_lock_free, "the audio thread relies on a lock-free flag");
};
