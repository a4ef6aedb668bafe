#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "store/backend.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvane::store::local {

// The embedded store's file, worked synchronously on one SQLite connection.
// LocalBackend runs it on its worker thread; nothing here is thread-safe.
class SqliteStore {
public:
    // Opens or creates the store at `path` (its folder too). A file that is
    // no SQLite database, or a database that is not ours, is left untouched
    // and reported.
    static StoreResult<std::unique_ptr<SqliteStore>> open(const QString& path, int busyTimeoutMs);
    ~SqliteStore();
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    StoreResult<QList<DocumentData>> orderedRead(const QString& collection, const QString& field);
    StoreResult<QList<DocumentData>> equalityRead(const QString& collection, const QString& field,
                                                  const Value& value);
    StoreResult<DocumentData> add(const QString& collection, const Fields& fields);
    StoreResult<void> update(const QString& collection, const QString& id, const Fields& fields);
    StoreResult<void> remove(const QString& collection, const QString& id);

    // The statement an ordered read runs (parameters: collection, field).
    static const char* orderedReadSql();

private:
    explicit SqliteStore(sqlite3* db);
    StoreResult<void> prepareAll();
    StoreError error(int rc) const;
    StoreResult<QList<DocumentData>> collect(sqlite3_stmt* stmt);
    StoreResult<void> indexFields(const QString& collection, const QString& id, qint64 doc,
                                  const Fields& fields);
    StoreResult<void> exec(sqlite3_stmt* stmt);
    template <typename F>
    auto inTransaction(F&& work) -> decltype(work());

    sqlite3* m_db = nullptr;
    struct Statements;
    std::unique_ptr<Statements> m_stmts;
};

}  // namespace korvane::store::local
