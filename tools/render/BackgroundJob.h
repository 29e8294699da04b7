#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace marovane::render
{
/** One job at a time on a thread of its own, started and then waited for: the renderer
    reads and writes its files there while the processor plays on the calling thread. */
class BackgroundJob
{
public:
    BackgroundJob() : thread ([this] { run(); }) {}

    ~BackgroundJob()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            quitting = true;
        }
        wake.notify_all();
        thread.join();
    }

    /** Starts job; the previous one must have been waited for. */
    void start (std::function<void()> job)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            pending = std::move (job);
            running = true;
        }
        wake.notify_all();
    }

    /** Returns once the job started last has finished (at once if none runs). */
    void wait()
    {
        std::unique_lock<std::mutex> hold (lock);
        finished.wait (hold, [this] { return ! running; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> hold (lock);
        for (;;)
        {
            wake.wait (hold, [this] { return quitting || pending != nullptr; });
            if (pending == nullptr)
                return;   // quitting, with nothing left to do

            auto job = std::move (pending);
            pending = nullptr;
            hold.unlock();
            job();
            hold.lock();
            running = false;
            finished.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable wake, finished;
    std::function<void()> pending;
    bool running = false, quitting = false;
    std::thread thread;   // last: it starts once everything it uses exists
};
} // namespace marovane::render
