#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "platform/file_facts.h"
#include "store/backend.h"
#include "store/shared_texts.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvane::store::local {

class ChangeLog;

// The embedded store's file, worked synchronously on one SQLite connection.
// LocalBackend runs it on its worker thread; nothing here is thread-safe.
class SqliteStore {
public:
    // Opens or creates the store at `path` (its folder too). A file that is
    // no SQLite database, or a database that is not ours, is left untouched
    // and reported. A store whose folder or file cannot be written opens for
    // reading only; its writes fail saying so.
    // A store of the first schema takes the step to the current one; one
    // that is read-only is read as it is. `maxPages` above zero caps the
    // file's size in pages, as a full disk would. The change log keeps the
    // latest `changeLogKeep` writes.
    static StoreResult<std::unique_ptr<SqliteStore>> open(const QString& path, int busyTimeoutMs,
                                                          int maxPages = 0,
                                                          qint64 changeLogKeep = 10000);
    ~SqliteStore();
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    StoreResult<QList<DocumentData>> orderedRead(const QString& collection, const QString& field);
    StoreResult<QList<DocumentData>> equalityRead(const QString& collection, const QString& field,
                                                  const Value& value);
    // The documents under `ids` that exist.
    StoreResult<QList<DocumentData>> get(const QString& collection, const QStringList& ids);
    // Counts and sums from the field index alone (sqlite_aggregate.cpp).
    StoreResult<AggregateResult> aggregate(const QString& collection, const AggregateQuery& query);
    // Fails with ALREADY_EXISTS when the collection holds `id`.
    StoreResult<DocumentData> create(const QString& collection, const QString& id,
                                     const Fields& fields);
    // With `unchangedSince`, only while the record's update time is still
    // that, compared inside the write's transaction (FAILED_PRECONDITION).
    StoreResult<void> update(const QString& collection, const QString& id, const Fields& fields,
                             qint64 unchangedSince = 0);
    StoreResult<void> remove(const QString& collection, const QString& id);

    // For live queries, each in one read transaction. A query's first set,
    // and the change log's sequence it holds.
    struct LiveSet {
        QList<DocumentData> documents;
        QList<std::pair<QString, qint64>> keys;  // each document's id and update time
        qint64 sequence = 0;
    };
    StoreResult<LiveSet> liveRead(const QString& collection, const QString& field);
    // The same set as the rows a list shows for `keys`, decoded from the
    // records without making documents.
    struct LiveRows {
        ListedSet set;
        // Each row's document id, a row of its own in `ids`, in the set's order.
        core::RowBlock ids;
        QList<core::RowBlock::Handle> idRows;
        qint64 sequence = 0;
    };
    StoreResult<LiveRows> liveRows(const QString& collection, const QString& field,
                                   const QStringList& keys);
    // What changed in the query's set since `after`: the documents written
    // since that hold `field` (present) and the ids of those that are gone
    // or no longer hold it (absent). When the log no longer reaches back to
    // `after`, or more than `mostById` documents were written, `whole` is set
    // and present holds the whole set instead.
    struct LogStep {
        qint64 sequence = 0;
        bool whole = false;
        QList<DocumentData> present;
        QStringList absent;
    };
    StoreResult<LogStep> changesSince(const QString& collection, const QString& field, qint64 after,
                                      qsizetype mostById);
    // Whether another connection committed to the file since the last call.
    StoreResult<bool> changedElsewhere();
    // Fails when the path no longer names the file that was opened.
    StoreResult<void> checkReadable() const;

    // The statement an ordered read runs (parameters: collection, field).
    static const char* orderedReadSql();

    // Reads skip records that do not decode rather than fail; this hands out
    // one line per skipped record not handed out before, and forgets them.
    QStringList takeUnreadableReports();
    // Once, when the store could be opened for reading only: the text that
    // says so and where it is. Empty otherwise.
    QString takeReadOnlyNotice();

private:
    using FileIdentity = platform::FileIdentity;
    static std::optional<FileIdentity> identityOf(const QString& path);

    explicit SqliteStore(sqlite3* db, QString path);
    static StoreResult<void> migrate(sqlite3* db, const QString& path);
    StoreResult<void> logWrite(const QString& collection, const QString& id);
    StoreResult<qint64> logSequence();
    template <typename F>
    auto inReadTransaction(F&& work) -> decltype(work());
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
    // With `keys`, also lists each document's id and update time.
    StoreResult<QList<DocumentData>> collect(sqlite3_stmt* stmt, const QString& collection,
                                             ReadSize* size = nullptr,
                                             QList<std::pair<QString, qint64>>* keys = nullptr);
    // Reports a record left out of a read once per record and file.
    void noteUnreadable(const QString& collection, const QString& id, const StoreError& why);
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
    // A file of the first schema opened for reading only: no update times,
    // no change log.
    bool m_firstSchema = false;
    qint64 m_dataVersion = 0;
    struct Statements;
    std::unique_ptr<Statements> m_stmts;
    std::unique_ptr<ChangeLog> m_log;  // empty with m_firstSchema
};

}  // namespace korvane::store::local
