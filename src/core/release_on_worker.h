#pragma once

#include <QThreadPool>
#include <utility>

namespace korvane::core {

// Gives the pages that large frees left unused back to the system. Without
// it the process keeps the peak of every read it ever held: a list read again
// for each keystroke grows by hundreds of megabytes. Runs at most once at a
// time; a call while one runs is skipped, that one does the work.
void returnFreedMemory();

// Lets go of `value` on a worker thread. The last reference to a large read
// (100,000 documents or rows) takes tens of milliseconds to free, which the
// UI thread must not spend.
template <typename T>
void releaseOnWorker(T value) {
    QThreadPool::globalInstance()->start([held = std::move(value)]() mutable {
        { [[maybe_unused]] T dropped = std::move(held); }
        returnFreedMemory();
    });
}

}  // namespace korvane::core
