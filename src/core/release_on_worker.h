#pragma once

#include <QThreadPool>
#include <memory>
#include <type_traits>
#include <utility>

namespace korvane::core {

// Lets go of `value` on a worker thread. The last reference to a large read
// (100,000 documents or rows) takes tens of milliseconds to free, which the
// UI thread must not spend.
template <typename T>
void releaseOnWorker(T value) {
    // Past the end of main the pool is gone: then here.
    auto* pool = QThreadPool::globalInstance();
    if (!pool) return;
    if constexpr (std::is_copy_constructible_v<T>) {
        pool->start(
            [held = std::move(value)]() mutable { [[maybe_unused]] T dropped = std::move(held); });
    } else {
        // The pool's tasks must be copyable.
        pool->start([held = std::make_shared<T>(std::move(value))]() mutable { held.reset(); });
    }
}

}  // namespace korvane::core
