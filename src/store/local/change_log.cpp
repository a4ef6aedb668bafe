#include "store/local/change_log.h"

#include <sqlite3.h>

#include <QSet>
#include <algorithm>
#include <utility>

namespace korvane::store::local {

namespace {

// AUTOINCREMENT: a sequence number is never given twice, even once the
// entries before it are trimmed away.
constexpr const char* logSql = R"sql(
CREATE TABLE change_log(
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    collection TEXT NOT NULL,
    id TEXT NOT NULL);
CREATE INDEX change_log_by_collection ON change_log(collection, seq);
CREATE TABLE change_log_trimmed(upto INTEGER NOT NULL);
INSERT INTO change_log_trimmed(upto) VALUES(0);
)sql";

struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

void bindText(sqlite3_stmt* s, int i, const QString& text) {
    const QByteArray u = text.toUtf8();
    sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

int stepDone(sqlite3_stmt* s) {
    Reset reset{s};
    const int rc = sqlite3_step(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

int stepInteger(sqlite3_stmt* s, qint64* out) {
    Reset reset{s};
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
    *out = sqlite3_column_int64(s, 0);
    return SQLITE_OK;
}

}  // namespace

const char* ChangeLog::schemaSql() { return logSql; }

ChangeLog::ChangeLog(sqlite3* db, qint64 keep) : m_db(db), m_keep(std::max<qint64>(keep, 1)) {}

ChangeLog::~ChangeLog() {
    for (sqlite3_stmt* s : {m_insert, m_trim, m_setTrimmed, m_current, m_trimmed, m_after})
        sqlite3_finalize(s);
}

int ChangeLog::prepare() {
    const std::pair<sqlite3_stmt**, const char*> all[] = {
        {&m_insert, "INSERT INTO change_log(collection, id) VALUES(?1, ?2)"},
        {&m_trim, "DELETE FROM change_log WHERE seq <= ?1"},
        {&m_setTrimmed, "UPDATE change_log_trimmed SET upto = max(upto, ?1)"},
        {&m_current,
         "SELECT max(coalesce((SELECT max(seq) FROM change_log), 0), "
         "(SELECT upto FROM change_log_trimmed))"},
        {&m_trimmed, "SELECT upto FROM change_log_trimmed"},
        {&m_after, "SELECT id FROM change_log WHERE collection = ?1 AND seq > ?2 ORDER BY seq"},
    };
    for (const auto& [slot, sql] : all) {
        const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, slot, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

int ChangeLog::record(const QString& collection, const QString& id) {
    bindText(m_insert, 1, collection);
    bindText(m_insert, 2, id);
    if (const int rc = stepDone(m_insert); rc != SQLITE_OK) return rc;
    // Trimmed in steps of an eighth of what is kept, so that most writes
    // delete nothing and the log holds at most 9/8 of `keep` entries.
    const qint64 seq = sqlite3_last_insert_rowid(m_db);
    const qint64 step = std::max<qint64>(m_keep / 8, 1);
    if (seq % step != 0 || seq <= m_keep) return SQLITE_OK;
    const qint64 upTo = seq - m_keep;
    sqlite3_bind_int64(m_trim, 1, upTo);
    if (const int rc = stepDone(m_trim); rc != SQLITE_OK) return rc;
    sqlite3_bind_int64(m_setTrimmed, 1, upTo);
    return stepDone(m_setTrimmed);
}

int ChangeLog::current(qint64* sequence) { return stepInteger(m_current, sequence); }

int ChangeLog::trimmedUpTo(qint64* sequence) { return stepInteger(m_trimmed, sequence); }

int ChangeLog::idsAfter(const QString& collection, qint64 sequence, QStringList* ids) {
    Reset reset{m_after};
    bindText(m_after, 1, collection);
    sqlite3_bind_int64(m_after, 2, sequence);
    QSet<QString> seen;
    int rc;
    while ((rc = sqlite3_step(m_after)) == SQLITE_ROW) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_after, 0));
        QString id = QString::fromUtf8(p, sqlite3_column_bytes(m_after, 0));
        if (!seen.contains(id)) {
            seen.insert(id);
            ids->append(std::move(id));
        }
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace korvane::store::local
