#pragma once

// The embedded store's test fixture: fresh store paths and plain SQLite
// access to a store's file, for arranging damage and locks.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "conformance.h"
#include "store/local/field_codec.h"
#include "store/local/local_backend.h"

namespace korvane::testing::localstore {

using namespace korvane::store;

// The text ends at the first zero byte, so a string holding U+0000 has to be built with QChar(0)
// instead.
inline QString s(const char* utf8) { return QString::fromUtf8(utf8); }

inline QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

inline QString freshPath() {
    static int n = 0;
    return scratch().filePath(QStringLiteral("store%1/korvane.db").arg(++n));
}

// Plain SQLite access to a store's file, for arranging damage and locks.
struct RawDb {
    explicit RawDb(const QString& path) { sqlite3_open(QFile::encodeName(path).constData(), &db); }
    ~RawDb() { sqlite3_close(db); }
    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    QString text(const char* sql) {
        sqlite3_stmt* st = nullptr;
        QString out;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }
    // Takes column 3, which holds the detail text in a row of EXPLAIN QUERY PLAN, where text()
    // takes column 0.
    QStringList texts(const char* sql) {
        sqlite3_stmt* st = nullptr;
        QStringList out;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
        return out;
    }
    // The stored record of document `id`.
    QByteArray record(const QString& id) {
        sqlite3_stmt* st = nullptr;
        QByteArray out;
        const QByteArray i = id.toUtf8();
        if (sqlite3_prepare_v2(db, "SELECT fields FROM documents WHERE id = ?1", -1, &st,
                               nullptr) == SQLITE_OK &&
            sqlite3_bind_text(st, 1, i.constData(), int(i.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            out = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                             sqlite3_column_bytes(st, 0));
        sqlite3_finalize(st);
        return out;
    }
    // True only if exactly one row changed, so an unknown id gives false instead of passing as a
    // silent no-op.
    bool setRecord(const QString& id, const QByteArray& record) {
        sqlite3_stmt* st = nullptr;
        const QByteArray i = id.toUtf8();
        const bool done =
            sqlite3_prepare_v2(db, "UPDATE documents SET fields = ?2 WHERE id = ?1", -1, &st,
                               nullptr) == SQLITE_OK &&
            sqlite3_bind_text(st, 1, i.constData(), int(i.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_bind_blob(st, 2, record.constData(), int(record.size()), SQLITE_TRANSIENT) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) == 1;
        sqlite3_finalize(st);
        return done;
    }
    sqlite3* db = nullptr;
};

// The file layout of schema 1, as earlier builds wrote it.
inline constexpr const char* firstSchema = R"sql(
CREATE TABLE documents(
    doc INTEGER PRIMARY KEY,
    collection TEXT NOT NULL,
    id TEXT NOT NULL,
    fields BLOB NOT NULL,
    UNIQUE(collection, id));
CREATE TABLE field_index(
    collection TEXT NOT NULL,
    field TEXT NOT NULL,
    key BLOB NOT NULL,
    id TEXT NOT NULL,
    doc INTEGER NOT NULL,
    PRIMARY KEY(collection, field, key, id)) WITHOUT ROWID;
CREATE INDEX field_index_by_doc ON field_index(doc);
PRAGMA user_version=1;
PRAGMA journal_mode=WAL;
)sql";

struct Stored {
    const char* collection;
    const char* id;
    Fields fields;
};

// A store of schema 1 holding `docs`, written as an earlier build did.
inline void writeFirstSchema(const QString& path, const QList<Stored>& docs) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    RawDb raw(path);
    ASSERT_EQ(raw.exec(firstSchema), SQLITE_OK) << sqlite3_errmsg(raw.db);
    sqlite3_stmt* doc = nullptr;
    sqlite3_stmt* index = nullptr;
    sqlite3_prepare_v2(raw.db, "INSERT INTO documents(collection, id, fields) VALUES(?1, ?2, ?3)",
                       -1, &doc, nullptr);
    sqlite3_prepare_v2(
        raw.db,
        "INSERT INTO field_index(collection, field, key, id, doc) VALUES(?1, ?2, ?3, ?4, ?5)", -1,
        &index, nullptr);
    for (const Stored& d : docs) {
        const QByteArray record = local::encodeFields(d.fields);
        sqlite3_bind_text(doc, 1, d.collection, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(doc, 2, d.id, -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(doc, 3, record.constData(), int(record.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(doc), SQLITE_DONE);
        sqlite3_reset(doc);
        const qint64 rowid = sqlite3_last_insert_rowid(raw.db);
        for (auto it = d.fields.cbegin(); it != d.fields.cend(); ++it) {
            const QByteArray name = it.key().toUtf8();
            const QByteArray key = local::orderKey(it.value());
            sqlite3_bind_text(index, 1, d.collection, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(index, 2, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(index, 3, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(index, 4, d.id, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(index, 5, rowid);
            ASSERT_EQ(sqlite3_step(index), SQLITE_DONE);
            sqlite3_reset(index);
        }
    }
    sqlite3_finalize(doc);
    sqlite3_finalize(index);
}

class LocalStore : public ::testing::Test {
protected:
    // A failed open records a test failure but does not end the test: the caller gets null and has
    // to assert on it before use.
    std::shared_ptr<Backend> open(const LocalStoreOptions& options = {}) {
        auto b = openLocalBackend(m_path, options);
        EXPECT_TRUE(b.has_value()) << b.error().text().toStdString();
        return b.value_or(nullptr);
    }
    // A file that cannot be opened looks the same as an empty one, so comparing two results proves
    // something only if one is known to hold bytes.
    QByteArray fileBytes() const {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString m_path = freshPath();
};

}  // namespace korvane::testing::localstore
