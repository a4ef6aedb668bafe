#pragma once

#include <QThreadPool>
#include <utility>

namespace korvane::core {

// Gives the pages that large frees left unused back to the system, once
// frees have stopped for two seconds. Without it the process keeps the peak
// of every read it held: a list read again for each keystroke grows by
// hundreds of megabytes.
void returnFreedMemory();

// Called once at start: the allocator keeps freed pages for reuse instead of
// handing them back after every large free (a read of 100,000 documents
// would otherwise fault all its pages in again), and large buffers come from
// the same reusable pages. returnFreedMemory hands them back once quiet.
void keepFreedMemoryUntilQuiet();

// Lets go of `value` on a worker thread. The last reference to a large read
// (100,000 documents or rows) takes tens of milliseconds to free, which the
// UI thread must not spend.
template <typename T>
void releaseOnWorker(T value) {
    // Past the end of main the pool is gone: then here.
    if (auto* pool = QThreadPool::globalInstance())
        pool->start([held = std::move(value)]() mutable {
            { [[maybe_unused]] T dropped = std::move(held); }
            returnFreedMemory();
        });
}

}  // namespace korvane::core
