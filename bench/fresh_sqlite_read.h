#pragma once

// The reference for the store's reads: the plain sqlite3 C API on a fresh
// connection, opened as the store opens its file, stepping through the
// store's own ordered statement and fetching both columns as the
// command-line tool would before printing.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <chrono>
#include <expected>
#include <string>

#include "store/local/sqlite_store.h"

namespace bench {

// Seconds the read took, or why it could not run; `rows` gets how many came.
inline std::expected<double, std::string> freshSqliteRead(const QByteArray& file,
                                                          const QByteArray& collection,
                                                          const QByteArray& field, int& rows) {
    using Clock = std::chrono::steady_clock;
    sqlite3* db = nullptr;
    // SQLite's serialized mode would otherwise lock a mutex around every call
    // here that the store never takes.
    sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The store's own page cache (see SqliteStore::open), not SQLite's 2 MB default.
    sqlite3_exec(db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, korvane::store::local::SqliteStore::orderedReadSql(), -1, &stmt,
                           nullptr) != SQLITE_OK) {
        std::string why = sqlite3_errmsg(db);
        sqlite3_close(db);
        return std::unexpected(why);
    }
    const auto started = Clock::now();
    sqlite3_bind_text(stmt, 1, collection.constData(), int(collection.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, field.constData(), int(field.size()), SQLITE_STATIC);
    rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
        benchmark::DoNotOptimize(sqlite3_column_blob(stmt, 1));
        bytes += size_t(sqlite3_column_bytes(stmt, 1));
        ++rows;
    }
    const auto ended = Clock::now();
    benchmark::DoNotOptimize(bytes);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return std::chrono::duration<double>(ended - started).count();
}

// Times freshSqliteRead once per iteration; `count` rows must come.
inline void timeFreshSqliteReads(benchmark::State& state, const QByteArray& file,
                                 const QByteArray& collection, const QByteArray& field, int count) {
    for (auto _ : state) {
        int rows = 0;
        const auto seconds = freshSqliteRead(file, collection, field, rows);
        if (!seconds) {
            state.SkipWithError(seconds.error().c_str());
            return;
        }
        if (rows != count) {
            state.SkipWithError("wrong row count");
            return;
        }
        state.SetIterationTime(*seconds);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace bench
