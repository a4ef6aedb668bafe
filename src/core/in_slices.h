#pragma once

#include <QFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <vector>

namespace korvane::core {

// How many slices inSlices cuts `count` items into, and where slice `s` of
// them starts (slice `slices` starts at `count`).
inline qsizetype sliceCount(qsizetype count, qsizetype least) {
    return count < least ? 1 : std::clamp<qsizetype>(QThread::idealThreadCount(), 1, 8);
}
inline qsizetype sliceStart(qsizetype count, qsizetype slices, qsizetype s) {
    return count * s / slices;
}

// Runs `work(slice, from, to)` over 0..count-1 in slices side by side when there
// are at least `least` items, else in one go here, and returns the results
// of the slices in order. The calling thread takes the first slice; waiting
// for one no worker has started yet runs it here, so a busy pool holds
// nothing up. For a scan or a copy of a million rows that must finish
// within a frame on the UI thread; `work` reads only what no other thread
// changes meanwhile, and writes only its own items.
template <typename Work>
auto inSlices(qsizetype count, qsizetype least, const Work& work) {
    using Result = decltype(work(qsizetype(0), qsizetype(0), qsizetype(0)));
    const qsizetype slices = sliceCount(count, least);
    const auto bound = [count, slices](qsizetype s) { return sliceStart(count, slices, s); };
    std::vector<QFuture<Result>> rest;
    rest.reserve(size_t(slices - 1));
    for (qsizetype s = 1; s < slices; ++s)
        rest.push_back(QtConcurrent::run(
            [&work, s, from = bound(s), to = bound(s + 1)] { return work(s, from, to); }));
    std::vector<Result> results;
    results.reserve(size_t(slices));
    results.push_back(work(0, 0, bound(1)));
    for (auto& slice : rest) results.push_back(slice.result());
    return results;
}

}  // namespace korvane::core
