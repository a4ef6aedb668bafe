#pragma once

// Maintenance schedules for the benchmarks: the seven fields of the
// maintenance list, at 10,000, 100,000 and 1,000,000. Their store files are
// kept in the build folder between runs (bench/stores), so each size is
// generated once; delete the folder to make them again. KORVANE_BENCH_QUICK
// (set to anything) leaves out the million, for a quick run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "scratch_store.h"
#include "store/local/sqlite_store.h"
#include "store/value.h"

namespace bench {

inline const QString& schedulesCollection() {
    static const QString name = QStringLiteral("maintenance");
    return name;
}

inline korvane::store::Fields schedule(int i) {
    using korvane::store::Fields;
    static const QStringList frequencies{QStringLiteral("Hourly"), QStringLiteral("Daily"),
                                         QStringLiteral("Weekly"), QStringLiteral("Monthly"),
                                         QStringLiteral("Yearly")};
    static const QStringList priorities{QStringLiteral("High"), QStringLiteral("Medium"),
                                        QStringLiteral("Low")};
    static const QStringList statuses{QStringLiteral("Started"), QStringLiteral("Stopped"),
                                      QStringLiteral("Completed"), QStringLiteral("Ongoing"),
                                      QStringLiteral("In Review")};
    Fields f;
    f.insert(QStringLiteral("task_id"), QStringLiteral("MS-%1").arg(i));
    f.insert(QStringLiteral("maintenance_frequency"), frequencies.at(i % 5));
    f.insert(QStringLiteral("responsible_parties"),
             QStringLiteral("Facilities team %1").arg(i % 17));
    f.insert(QStringLiteral("priority"), priorities.at(i % 3));
    f.insert(QStringLiteral("required_resources"), qint64(i % 4 + 1));
    f.insert(QStringLiteral("status"), statuses.at(i % 5));
    f.insert(
        QStringLiteral("description"),
        QStringLiteral("Check pump %1 and log the pressure of circuit %2").arg(i % 97).arg(i % 13));
    return f;
}

inline bool quickRun() { return qEnvironmentVariableIsSet("KORVANE_BENCH_QUICK"); }

// The sizes of this run, as a benchmark's arguments.
inline void scheduleSizes(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000);
    if (!quickRun()) b->Arg(1'000'000);
}

// The store file holding `count` schedules, made on first use. It is filled
// under another name and renamed once whole, so a run stopped half-way
// leaves nothing that looks ready.
inline QString schedulesStore(int count) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/stores");
    const QString path = folder + QStringLiteral("/schedules-%1.db").arg(count);
    if (QFile::exists(path)) return path;
    QDir().mkpath(folder);
    const QString filling = path + QStringLiteral(".filling");
    QFile::remove(filling);
    std::fprintf(stderr, "making %d schedules in %s (once)\n", count, qPrintable(path));
    const QString made = filledStore(QStringLiteral("schedules-%1.db").arg(count),
                                     schedulesCollection(), count, schedule);
    // The store was closed when filling ended: its file is whole.
    if (!QFile::copy(made, filling) || !QFile::rename(filling, path)) {
        std::fprintf(stderr, "cannot keep the store at %s\n", qPrintable(path));
        std::abort();
    }
    QFile::remove(made);
    return path;
}

// Leaves the processor's caches holding nothing of a store's file, as they
// are when a list opens after other work. Both sides of a comparison start
// from it, so that neither reads pages the other left in the caches.
inline void coolCaches() {
    static std::vector<char> other(size_t(96) << 20);
    for (size_t i = 0; i < other.size(); i += 64) other[i] = char(other[i] + 1);
    benchmark::DoNotOptimize(other.data());
}

// The reference for opening a list: the sqlite3 C API on a fresh connection
// to the same file, with the store's page cache, stepping through the
// store's own statement and fetching every column it reads. The seconds of
// the read, or a negative number on a wrong row count.
inline double freshSqliteRead(const QString& path, const QString& collection, const QString& field,
                              int expected) {
    using Clock = std::chrono::steady_clock;
    const QByteArray file = QFile::encodeName(path);
    const QByteArray c = collection.toUtf8(), f = field.toUtf8();
    sqlite3* db = nullptr;
    // Opened as the store opens its file: SQLite's serialized mode would
    // otherwise lock a mutex around every call here that the store never takes.
    sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, korvane::store::local::SqliteStore::orderedReadSql(), -1, &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    const auto started = Clock::now();
    sqlite3_bind_text(stmt, 1, c.constData(), int(c.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, f.constData(), int(f.size()), SQLITE_STATIC);
    int rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
        benchmark::DoNotOptimize(sqlite3_column_blob(stmt, 1));
        benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 2));
        bytes += size_t(sqlite3_column_bytes(stmt, 1));
        ++rows;
    }
    const auto ended = Clock::now();
    benchmark::DoNotOptimize(bytes);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows == expected ? std::chrono::duration<double>(ended - started).count() : -1;
}

}  // namespace bench
