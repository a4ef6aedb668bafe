#pragma once

// Scratch embedded stores for the benchmarks, filled through the store itself
// once per run, in a folder in memory when there is one: filling 100,000
// documents one transaction at a time would otherwise measure the disk's
// flushes.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "store/local/local_backend.h"

namespace bench {

// Runs the event loop until `future` is done (the store delivers there).
template <typename T>
T waitFor(QFuture<T> future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return future.result();
}

// The embedded store at `path`; a benchmark without it cannot go on.
inline std::shared_ptr<korvane::store::Backend> openOrDie(const QString& path) {
    auto backend = korvane::store::openLocalBackend(path);
    if (!backend) {
        std::fprintf(stderr, "%s\n", qPrintable(backend.error().text()));
        std::abort();
    }
    return *backend;
}

// Lets the workers finish what they were given (building rows, freeing the
// previous read) and the UI thread take in what they delivered.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

// This process's resident memory in KiB.
inline long residentKiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const auto fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The store file `name` of the run's scratch folder, holding `count`
// documents of `collection` made by `fields(i)`; filled on the first call.
inline QString filledStore(const QString& name, const QString& collection, int count,
                           const std::function<korvane::store::Fields(int)>& fields) {
    using namespace korvane::store;
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/korvane-bench-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/korvane-bench-XXXXXX"));
    static QMap<QString, QString> made;
    if (made.contains(name)) return made.value(name);
    const QString path = dir.filePath(name);
    {
        auto backend = openLocalBackend(path);
        if (!backend) {
            std::fprintf(stderr, "%s\n", qPrintable(backend.error().text()));
            std::abort();
        }
        constexpr int batch = 1000;
        for (int start = 0; start < count; start += batch) {
            QList<QFuture<StoreResult<DocumentData>>> adds;
            for (int i = start; i < std::min(count, start + batch); ++i)
                adds << (*backend)->add(collection, fields(i));
            for (auto& added : adds)
                if (!waitFor(added)) std::abort();
        }
    }
    made.insert(name, path);
    return path;
}

}  // namespace bench
