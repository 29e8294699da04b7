// The audio path must never allocate, free, lock or yield. This executable replaces every heap
// entry point (malloc, calloc, realloc, the aligned ones, every form of operator new, free and
// every form of operator delete), pthread_mutex_lock and sched_yield with counting forwarders
// to the C library; freeing counts only a real pointer (freeing nothing takes no lock). The counters
// count only on the thread that armed them and only while processBlock runs. A self-test
// proves each counter sees its own call, so a pass below means something.
//
// The sanitizers own these entry points themselves (a second definition would bypass or
// clash with theirs), so in a sanitized build the forwarders are left out and these tests
// skip; the optimised build runs them.
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define MAROVANE_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define MAROVANE_SANITIZED 1
 #endif
#endif

namespace
{
/** The entry points the audio thread must never reach. */
enum class Entry { malloc, calloc, realloc, alignedAlloc, posixMemalign, memalign, operatorNew, free, operatorDelete, mutexLock, yield, count };

constexpr std::array<const char*, (size_t) Entry::count> entryNames {
    "malloc", "calloc", "realloc", "aligned_alloc", "posix_memalign", "memalign", "operator new", "free", "operator delete",
    "pthread_mutex_lock", "sched_yield"
};

thread_local bool armed = false;
std::array<std::atomic<int>, (size_t) Entry::count> callsWhileArmed {};

inline void note (Entry e) noexcept
{
    if (armed)
        callsWhileArmed[(size_t) e].fetch_add (1, std::memory_order_relaxed);
}

/** Giving memory back can take the allocator's lock; giving back nothing returns at once. */
inline void noteRelease (Entry e, const void* p) noexcept
{
    if (p != nullptr)
        note (e);
}

void disarmAndClear() noexcept
{
    armed = false;
    for (auto& c : callsWhileArmed)
        c.store (0);
}

/** "malloc 2, pthread_mutex_lock 1", or empty when nothing was called. */
std::string callsSeen()
{
    std::string seen;
    for (size_t i = 0; i < callsWhileArmed.size(); ++i)
        if (const int n = callsWhileArmed[i].load(); n > 0)
            seen += (seen.empty() ? "" : ", ") + std::string (entryNames[i]) + " " + std::to_string (n);
    return seen;
}
} // namespace

#if ! MAROVANE_SANITIZED
// glibc's own implementations, which its public names forward to.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);
extern "C" int __sched_yield();

extern "C"
{
void* malloc (size_t size) { note (Entry::malloc); return __libc_malloc (size); }
void* calloc (size_t n, size_t size) { note (Entry::calloc); return __libc_calloc (n, size); }
void* realloc (void* p, size_t size) { note (Entry::realloc); return __libc_realloc (p, size); }
void free (void* p) { noteRelease (Entry::free, p); __libc_free (p); }
void* aligned_alloc (size_t alignment, size_t size) { note (Entry::alignedAlloc); return __libc_memalign (alignment, size); }
void* memalign (size_t alignment, size_t size) { note (Entry::memalign); return __libc_memalign (alignment, size); }

int posix_memalign (void** out, size_t alignment, size_t size)
{
    note (Entry::posixMemalign);
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

int sched_yield() { note (Entry::yield); return __sched_yield(); }

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // The C library keeps its own lock under a versioned name only; found once, by name.
    using Lock = int (*) (pthread_mutex_t*);
    static const Lock next = reinterpret_cast<Lock> (::dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    note (Entry::mutexLock);
    return next (mutex);
}
}

namespace
{
void* newed (size_t size)
{
    note (Entry::operatorNew);
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* newedAligned (size_t size, std::align_val_t alignment)
{
    note (Entry::operatorNew);
    if (void* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void deleted (void* p) noexcept
{
    noteRelease (Entry::operatorDelete, p);
    __libc_free (p);
}
} // namespace

void* operator new (size_t size) { return newed (size); }
void* operator new[] (size_t size) { return newed (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { note (Entry::operatorNew); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { note (Entry::operatorNew); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new (size_t size, std::align_val_t a) { return newedAligned (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return newedAligned (size, a); }
void operator delete (void* p) noexcept { deleted (p); }
void operator delete[] (void* p) noexcept { deleted (p); }
void operator delete (void* p, size_t) noexcept { deleted (p); }
void operator delete[] (void* p, size_t) noexcept { deleted (p); }
void operator delete (void* p, std::align_val_t) noexcept { deleted (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { deleted (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { deleted (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { deleted (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { deleted (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { deleted (p); }
#endif

using namespace marovane::test;

namespace
{
#if MAROVANE_SANITIZED
 #define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "the sanitizers own the heap and lock entry points; the optimised build runs this"
#else
 #define SKIP_UNDER_SANITIZERS() (void) 0
#endif

/** Keeps the optimiser from removing a call whose result is never used. */
template <typename T>
void keep (T* p)
{
    asm volatile ("" : : "g"(p) : "memory");
}

/** The same pointer, which the optimiser can no longer prove null or not. */
template <typename T>
T* opaque (T* p)
{
    asm volatile ("" : "+r"(p));
    return p;
}

/** Runs processBlock with the counters armed; returns what it called, or empty. */
std::string callsDuring (Processor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    disarmAndClear();
    armed = true;
    p.processBlock (buffer, midi);
    armed = false;
    return callsSeen();
}

/** One call that must be counted, and the entry points that may count it (a bit each). */
struct Struck
{
    const char* what;
    unsigned expected;
    void (*call)();
};

constexpr unsigned bit (Entry e) { return 1u << (unsigned) e; }

struct alignas (64) Aligned
{
    float lane[16];
};

const Struck struckCalls[] = {
    { "malloc", bit (Entry::malloc), [] { void* p = std::malloc (24); keep (p); std::free (p); } },
    { "calloc", bit (Entry::calloc), [] { void* p = std::calloc (3, 8); keep (p); std::free (p); } },
    { "realloc", bit (Entry::realloc), [] { void* p = std::realloc (nullptr, 40); keep (p); std::free (p); } },
    { "aligned_alloc", bit (Entry::alignedAlloc), [] { void* p = std::aligned_alloc (64, 128); keep (p); std::free (p); } },
    { "posix_memalign", bit (Entry::posixMemalign), [] { void* p = nullptr; if (::posix_memalign (&p, 64, 128) == 0) { keep (p); std::free (p); } } },
    { "memalign", bit (Entry::memalign), [] { void* p = ::memalign (64, 128); keep (p); std::free (p); } },
    { "new", bit (Entry::operatorNew), [] { auto* p = new int (3); keep (p); delete p; } },
    { "new[]", bit (Entry::operatorNew), [] { auto* p = new float[7]; keep (p); delete[] p; } },
    { "nothrow new", bit (Entry::operatorNew), [] { auto* p = new (std::nothrow) double (1.0); keep (p); delete p; } },
    { "aligned new", bit (Entry::operatorNew), [] { auto* p = new Aligned(); keep (p); delete p; } },
    { "aligned new[]", bit (Entry::operatorNew), [] { auto* p = new Aligned[2]; keep (p); delete[] p; } },
    { "free", bit (Entry::free), [] { void* p = std::malloc (24); keep (p); std::free (opaque (p)); } },
    { "delete", bit (Entry::operatorDelete), [] { auto* p = new int (3); keep (p); delete opaque (p); } },
    { "delete[]", bit (Entry::operatorDelete), [] { auto* p = new float[7]; keep (p); delete[] opaque (p); } },
#if defined (__cpp_sized_deallocation)   // clang before 19 declares it only with -fsized-deallocation
    { "sized delete", bit (Entry::operatorDelete), [] { void* p = ::operator new (8); keep (p); ::operator delete (opaque (p), 8); } },
#endif
    { "nothrow delete", bit (Entry::operatorDelete), [] { void* p = ::operator new (8); keep (p); ::operator delete (opaque (p), std::nothrow); } },
    { "aligned delete", bit (Entry::operatorDelete), [] { auto* p = new Aligned(); keep (p); delete opaque (p); } },
    { "aligned delete[]", bit (Entry::operatorDelete), [] { auto* p = new Aligned[2]; keep (p); delete[] opaque (p); } },
    { "a std::vector's storage given back", bit (Entry::operatorDelete), [] { std::vector<int> v (100, 1); keep (v.data()); } },
    { "a juce::HeapBlock given back", bit (Entry::free), [] { juce::HeapBlock<float> b (64); keep (b.get()); } },
    // The framework's containers allocate through the C functions, never through operator new.
    { "a growing juce::Array", bit (Entry::realloc), [] { juce::Array<int> a; for (int i = 0; i < 100; ++i) a.add (i); keep (a.getRawDataPointer()); } },
    { "AudioBuffer::setSize", bit (Entry::malloc) | bit (Entry::calloc), [] { juce::AudioBuffer<float> b; b.setSize (2, 64); keep (b.getReadPointer (0)); } },
    { "MemoryBlock", bit (Entry::malloc) | bit (Entry::calloc), [] { juce::MemoryBlock m (100, true); keep (m.getData()); } },
    { "std::mutex", bit (Entry::mutexLock), [] { static std::mutex m; m.lock(); m.unlock(); } },
    { "juce::CriticalSection", bit (Entry::mutexLock), [] { static juce::CriticalSection lock; const juce::ScopedLock held (lock); } },
    { "std::this_thread::yield", bit (Entry::yield), [] { std::this_thread::yield(); } },
};
} // namespace

TEST (RealtimeSafety, EachCounterSeesItsOwnCall)
{
    SKIP_UNDER_SANITIZERS();
    for (const auto& row : struckCalls)
    {
        SCOPED_TRACE (row.what);
        disarmAndClear();
        armed = true;
        row.call();
        armed = false;
        int expectedCalls = 0;
        for (size_t e = 0; e < callsWhileArmed.size(); ++e)
            if ((row.expected & (1u << e)) != 0)
                expectedCalls += callsWhileArmed[e].load();
        EXPECT_GE (expectedCalls, 1) << "seen instead: " << callsSeen();
    }

    // Giving back nothing reaches no allocator, so it does not count.
    disarmAndClear();
    armed = true;
    std::free (opaque<void> (nullptr));
    delete opaque<int> (nullptr);
    delete[] opaque<float> (nullptr);
#if defined (__cpp_sized_deallocation)
    ::operator delete (opaque<void> (nullptr), 8);
#endif
    armed = false;
    EXPECT_EQ (callsSeen(), "");

    // Disarmed, or on another thread while this one is armed, nothing counts.
    disarmAndClear();
    struckCalls[0].call();
    EXPECT_EQ (callsSeen(), "");

    std::atomic<bool> go { false }, done { false };
    std::thread other ([&] {
        while (! go.load()) {}
        for (const auto& row : struckCalls)
            row.call();
        done = true;
    });
    armed = true;
    go = true;
    while (! done.load()) {}
    armed = false;
    other.join();
    EXPECT_EQ (callsSeen(), "");
}

namespace
{
/** Everything processBlock meets, at one rate and channel count: each strategy in a full
    chain with both voices, block sizes from nothing to oversized, a take-over with CLEAR
    MEMORY mid-stream, and a recipe replaced directly (UNDO, recall, restore). */
void expectNoCallsWhilePlaying (double rate, int channels)
{
    auto p = makePrepared (rate, 512);
    FixedTempoPlayHead head (97.0);
    p->setPlayHead (&head);
    inside (*p).keyConfidence() = 0.8f;

    juce::AudioBuffer<float> buffer (juce::jmax (1, channels), 4096);
    int frame = 0;
    const auto fill = [&] (int n)
    {
        buffer.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, musicLike (frame + i, ch, rate));
        frame += n;
    };

    const int blockSizes[] = { 512, 1, 0, 17, 4096, 333 };
    for (int strategy = 0; strategy < MarovaneAudioProcessor::numStrategies; ++strategy)
    {
        Recipe r;
        r.primary = strategy;
        r.secondary = (strategy + 1) % MarovaneAudioProcessor::numStrategies;
        r.tertiary = (strategy + 2) % MarovaneAudioProcessor::numStrategies;
        r.count = 3;
        r.cloud = r.shimmer = true;
        MarovaneAudioProcessor::EngineRequests requests;
        requests.engage = requests.resetLevelGain = requests.resetLevelTarget = true;
        if (strategy == 4)
            p->requestClear();   // the clear and the switch at one block start
        p->publishRecipe (r, requests);

        for (int n : blockSizes)
        {
            fill (n);
            ASSERT_EQ (callsDuring (*p, buffer), "") << "strategy " << strategy << ", block " << n;
        }
        p->replaceCurrentRecipe (r);
        fill (256);
        ASSERT_EQ (callsDuring (*p, buffer), "") << "strategy " << strategy << " after a direct replacement";
    }
    p->setPlayHead (nullptr);
}
} // namespace

TEST (RealtimeSafety, ProcessBlockNeverAllocatesLocksOrYields)
{
    SKIP_UNDER_SANITIZERS();
    // Stereo, mono and no channel at all; at low rates the voices' and MEMORY's reads reach
    // into the chunk being made, so the engine falls back from its read-ahead paths.
    const struct { double rate; int channels; } cases[] = {
        { 48000.0, 2 }, { 48000.0, 1 }, { 48000.0, 0 }, { 44100.0, 2 },
        { 8000.0, 2 }, { 2000.0, 2 }, { 2000.0, 1 }, { 1000.0, 2 }, { 1000.0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.rate) + " Hz, " + std::to_string (c.channels) + " channels");
        expectNoCallsWhilePlaying (c.rate, c.channels);
    }
}
