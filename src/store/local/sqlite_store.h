#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "store/backend.h"
#include "store/shared_texts.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvane::store::local {

// The embedded store's file, worked synchronously on one SQLite connection.
// LocalBackend runs it on its worker thread; nothing here is thread-safe.
class SqliteStore {
public:
    // Opens or creates the store at `path` (its folder too). A file that is
    // no SQLite database, or a database that is not ours, is left untouched
    // and reported. A store whose folder or file cannot be written opens for
    // reading only; its writes fail saying so.
    // `maxPages` above zero caps the file's size in pages, as a full disk would.
    static StoreResult<std::unique_ptr<SqliteStore>> open(const QString& path, int busyTimeoutMs,
                                                          int maxPages = 0);
    ~SqliteStore();
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    StoreResult<QList<DocumentData>> orderedRead(const QString& collection, const QString& field);
    StoreResult<QList<DocumentData>> equalityRead(const QString& collection, const QString& field,
                                                  const Value& value);
    // Counts and sums from the field index alone (sqlite_aggregate.cpp).
    StoreResult<AggregateResult> aggregate(const QString& collection, const AggregateQuery& query);
    // Fails with ALREADY_EXISTS when the collection holds `id`.
    StoreResult<DocumentData> create(const QString& collection, const QString& id,
                                     const Fields& fields);
    StoreResult<void> update(const QString& collection, const QString& id, const Fields& fields);
    StoreResult<void> remove(const QString& collection, const QString& id);

    // The statement an ordered read runs (parameters: collection, field).
    static const char* orderedReadSql();

    // Reads skip records that do not decode rather than fail; this hands out
    // one line per skipped record not handed out before, and forgets them.
    QStringList takeUnreadableReports();
    // Once, when the store could be opened for reading only: the text that
    // says so and where it is. Empty otherwise.
    QString takeReadOnlyNotice();

private:
    // Which file a path names: volume and file number.
    struct FileIdentity {
        quint64 volume = 0;
        quint64 file = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    static std::optional<FileIdentity> identityOf(const QString& path);

    explicit SqliteStore(sqlite3* db, QString path);
    // Fails when the path no longer names the file that was opened (deleted
    // or replaced under the running program): a write there would be lost.
    StoreResult<void> checkSameFile() const;
    StoreResult<void> prepareAll();
    StoreError error(int rc) const;
    // What an ordered read of a collection found last time: the next one
    // makes room for as much at once instead of growing step by step.
    struct ReadSize {
        qsizetype documents = 0;
        qsizetype entries = 0;  // the fields of all documents together
    };
    StoreResult<QList<DocumentData>> collect(sqlite3_stmt* stmt, const QString& collection,
                                             ReadSize* size = nullptr);
    StoreResult<void> indexFields(const QString& collection, const QString& id, qint64 doc,
                                  const Fields& fields);
    StoreResult<void> exec(sqlite3_stmt* stmt);
    template <typename F>
    auto inTransaction(F&& work) -> decltype(work());

    sqlite3* m_db = nullptr;
    QString m_path;
    std::optional<FileIdentity> m_identity;
    QSet<QString> m_unreadableSeen;  // "collection/id" of records already reported
    QHash<QString, ReadSize> m_lastOrderedSize;
    // Names and repeated value texts, shared by the documents of every read.
    SharedTexts m_texts;
    QStringList m_unreadableReports;
    // The folder or file cannot be written: reads only, writes fail saying so.
    bool m_readOnly = false;
    bool m_readOnlyTold = false;
    struct Statements;
    std::unique_ptr<Statements> m_stmts;
};

}  // namespace korvane::store::local
