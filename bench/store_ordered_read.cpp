// Ordered read of a whole collection through the embedded store into the
// app's documents, against the plain sqlite3 C API stepping through the same
// statement on the same file with the same cache size. The gap is what the
// store adds: the worker hop, decoding every record into values and handing
// the documents back. Both sides measure the reads that follow a few untimed
// ones (as a list read again for each keystroke is): a fresh connection's
// first read fills its page cache, and the store's first reads also fault in
// the memory its documents take, for the read landing and the one before it,
// which the screen still shows. Timed from a cold start instead, each side's
// few timed iterations per repetition would weigh those first reads unevenly.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "ratio_reporter.h"
#include "store/collection_reference.h"
#include "store/local/local_backend.h"
#include "store/local/sqlite_store.h"

using namespace korvane::store;

namespace {

const QString collection = QStringLiteral("inventory");
const QString orderField = QStringLiteral("equipment_type");
// Reads before the timed ones, on both sides.
constexpr int kUntimedReads = 3;

// A scratch folder in memory when there is one: filling 100,000 documents one
// transaction at a time would otherwise measure the disk's flushes.
QTemporaryDir& scratch() {
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/korvane-bench-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/korvane-bench-XXXXXX"));
    return dir;
}

template <typename T>
StoreResult<T> wait(QFuture<StoreResult<T>> f) {
    while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return f.result();
}

Fields inventoryItem(int i) {
    return {
        {QStringLiteral("asset_id"), Value(QStringLiteral("A%1").arg(i, 6, 10, QLatin1Char('0')))},
        {QStringLiteral("equipment_type"), Value(QStringLiteral("Type %1").arg(i * 7919 % 500))},
        {QStringLiteral("description"),
         Value(QStringLiteral("Spare part for line %1").arg(i % 40))},
        {QStringLiteral("location"), Value(QStringLiteral("Store room %1").arg(i % 12))},
        {QStringLiteral("quantity"), Value(qint64(i % 250))},
        {QStringLiteral("unit_price"), Value(12.5 + i % 100)},
    };
}

// One store file per size, filled once through the backend.
QString storeWith(int count) {
    static QMap<int, QString> made;
    if (made.contains(count)) return made.value(count);
    const QString path = scratch().filePath(QStringLiteral("store%1.db").arg(count));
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
                adds << (*backend)->add(collection, inventoryItem(i));
            for (auto& f : adds)
                if (!wait(f)) std::abort();
        }
    }
    made.insert(count, path);
    return path;
}

void backendOrderedRead(benchmark::State& state) {
    const int count = int(state.range(0));
    auto backend = openLocalBackend(storeWith(count));
    if (!backend) {
        state.SkipWithError("cannot open the store");
        return;
    }
    const CollectionReference items(*backend, collection);
    for (int i = 0; i < kUntimedReads; ++i)
        if (const auto read = wait(items.orderBy(orderField)); !read) {
            state.SkipWithError("cannot read the store");
            return;
        }
    for (auto _ : state) {
        const auto docs = wait(items.orderBy(orderField));
        if (!docs || docs->size() != count) {
            state.SkipWithError("wrong result");
            return;
        }
        benchmark::DoNotOptimize(docs->constData());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void sqliteOrderedRead(benchmark::State& state) {
    const int count = int(state.range(0));
    sqlite3* db = nullptr;
    // Opened as the store opens its file: SQLite's serialized mode would
    // otherwise lock a mutex around every call here that the store never takes.
    sqlite3_open_v2(QFile::encodeName(storeWith(count)).constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The store's own page cache (see SqliteStore::open), not SQLite's 2 MB default.
    sqlite3_exec(db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, local::SqliteStore::orderedReadSql(), -1, &stmt, nullptr) !=
        SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    const QByteArray c = collection.toUtf8(), f = orderField.toUtf8();
    const auto readAll = [&] {
        sqlite3_bind_text(stmt, 1, c.constData(), int(c.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, f.constData(), int(f.size()), SQLITE_STATIC);
        int rows = 0;
        size_t bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Fetch both columns as the command-line tool would before printing.
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
            benchmark::DoNotOptimize(sqlite3_column_blob(stmt, 1));
            bytes += size_t(sqlite3_column_bytes(stmt, 1));
            ++rows;
        }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(bytes);
        return rows;
    };
    for (int i = 0; i < kUntimedReads; ++i) readAll();
    for (auto _ : state) {
        if (readAll() != count) {
            state.SkipWithError("wrong row count");
            break;
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(backendOrderedRead)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(sqliteOrderedRead)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // delivers the store's completions
    return runWithRatios(argc, argv,
                         {{"backendOrderedRead/10000/process_time/real_time",
                           "sqliteOrderedRead/10000/process_time/real_time"},
                          {"backendOrderedRead/100000/process_time/real_time",
                           "sqliteOrderedRead/100000/process_time/real_time"}});
}
