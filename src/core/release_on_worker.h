#pragma once

#include <QThreadPool>
#include <utility>

namespace korvane::core {

// Lets go of `value` on a worker thread. The last reference to a large read
// (100,000 documents or rows) takes tens of milliseconds to free, which the
// UI thread must not spend.
template <typename T>
void releaseOnWorker(T value) {
    // Past the end of main the pool is gone: then here.
    if (auto* pool = QThreadPool::globalInstance())
        pool->start(
            [held = std::move(value)]() mutable { [[maybe_unused]] T dropped = std::move(held); });
}

}  // namespace korvane::core
