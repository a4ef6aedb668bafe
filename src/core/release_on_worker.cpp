#include "core/release_on_worker.h"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvane::core {

namespace {

using Clock = std::chrono::steady_clock;
// Long enough that reads in quick succession (a word being typed) reuse the
// pages the one before left, short enough that memory goes back soon after.
constexpr auto kQuiet = std::chrono::seconds(2);

// One thread of its own that trims once frees have stopped for kQuiet. It
// waits on its own thread, not on the pool's, whose few threads build rows.
class Trimmer {
public:
    void freed() {
        std::lock_guard lock(m_mutex);
        m_due = Clock::now() + kQuiet;
        if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
        m_wake.notify_one();
    }

private:
    [[noreturn]] void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_due != Clock::time_point(); });
            while (m_wake.wait_until(lock, m_due) != std::cv_status::timeout ||
                   Clock::now() < m_due) {
            }
            m_due = {};
            lock.unlock();
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    Clock::time_point m_due;
    std::thread m_thread;
};

}  // namespace

void keepFreedMemoryUntilQuiet() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // the largest the allocator takes
    // A worker thread's heap that becomes wholly free is unmapped whatever
    // the trim threshold, unless this much padding is asked for: the store's
    // thread would fault a 100,000-document read's pages in again each time.
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
    // Small blocks freed go to the per-thread cache and then straight back
    // into the free lists, not into fast bins that a later large request
    // must sort out in one long pass: letting go of a read's 100,000
    // documents takes a third less.
    mallopt(M_MXFAST, 0);
#endif
}

void returnFreedMemory() {
#if defined(__GLIBC__)
    // Never destroyed: its thread waits for the whole life of the process.
    static auto* trimmer = new Trimmer;
    trimmer->freed();
#endif
}

}  // namespace korvane::core
