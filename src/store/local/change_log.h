#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;
struct sqlite3_stmt;

namespace korvane::store::local {

// Which documents each write touched, in commit order: one entry (sequence
// number, collection, document id) per create, update or remove, written in
// the write's own transaction. A live query remembers the last sequence it
// saw and reads only what came after. The log keeps the latest entries only;
// a query that fell behind what was trimmed reads its whole set again.
// Functions return SQLite result codes; the caller holds the transaction.
class ChangeLog {
public:
    // The tables, for a new store and for the step from the first schema.
    static const char* schemaSql();

    // `keep` entries at least stay in the log (at most a few more).
    ChangeLog(sqlite3* db, qint64 keep);
    ~ChangeLog();
    ChangeLog(const ChangeLog&) = delete;
    ChangeLog& operator=(const ChangeLog&) = delete;

    int prepare();
    // Within a write's transaction: notes the document, and trims the log
    // now and then.
    int record(const QString& collection, const QString& id);
    // The sequence of the latest write, 0 before the first.
    int current(qint64* sequence);
    // Entries up to this sequence have been trimmed away.
    int trimmedUpTo(qint64* sequence);
    // The documents of `collection` written after `sequence`, each once, in
    // the order of their first write.
    int idsAfter(const QString& collection, qint64 sequence, QStringList* ids);

private:
    sqlite3* m_db;
    qint64 m_keep;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_trim = nullptr;
    sqlite3_stmt* m_setTrimmed = nullptr;
    sqlite3_stmt* m_current = nullptr;
    sqlite3_stmt* m_trimmed = nullptr;
    sqlite3_stmt* m_after = nullptr;
};

}  // namespace korvane::store::local
