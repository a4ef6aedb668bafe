#include "store/local/sqlite_store.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUrl>
#include <algorithm>
#include <chrono>

#include "platform/files.h"
#include "store/local/change_log.h"
#include "store/local/field_codec.h"
#include "store/local/listed_read.h"

namespace korvane::store::local {

namespace {

// 1: documents and field_index. 2: each document's update time, and the
// change log (change_log.h).
constexpr int schemaVersion = 2;

// Documents keep their fields in one encoded record; every top-level field
// also gets an index row whose key sorts in the store's value order, so an
// ordered or equality read is one range scan of field_index. update_time is
// when the document was last created or updated, in nanoseconds since 1970.
constexpr const char* schemaSql = R"sql(
CREATE TABLE documents(
    doc INTEGER PRIMARY KEY,
    collection TEXT NOT NULL,
    id TEXT NOT NULL,
    fields BLOB NOT NULL,
    update_time INTEGER NOT NULL DEFAULT 0,
    UNIQUE(collection, id));
CREATE TABLE field_index(
    collection TEXT NOT NULL,
    field TEXT NOT NULL,
    key BLOB NOT NULL,
    id TEXT NOT NULL,
    doc INTEGER NOT NULL,
    PRIMARY KEY(collection, field, key, id)) WITHOUT ROWID;
CREATE INDEX field_index_by_doc ON field_index(doc);
)sql";

constexpr const char* orderedSql =
    "SELECT d.id, d.fields, d.update_time FROM field_index AS f CROSS JOIN documents AS d ON d.doc "
    "= f.doc "
    "WHERE f.collection = ?1 AND f.field = ?2 ORDER BY f.key, f.id";

// The step from the first schema, in the caller's transaction. Records
// written before it get the moment of the step as their update time: the
// latest time they can have been written, so that a later check of a
// document's update time finds them unchanged since.
QByteArray migrationFromVersion1(qint64 now) {
    return QByteArray(
               "ALTER TABLE documents ADD COLUMN update_time INTEGER NOT NULL DEFAULT 0;"
               "UPDATE documents SET update_time = ") +
           QByteArray::number(now) + ";" + ChangeLog::schemaSql() + "PRAGMA user_version=2;";
}

qint64 nowNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

StatusCode statusFor(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_PROTOCOL:
            return StatusCode::Unavailable;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return StatusCode::DataLoss;
        case SQLITE_FULL:
        case SQLITE_NOMEM:
            return StatusCode::ResourceExhausted;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return StatusCode::PermissionDenied;
        case SQLITE_CONSTRAINT:
            return StatusCode::AlreadyExists;
        default:
            return StatusCode::Internal;
    }
}

QString folderOf(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

// Whether the volume holding `path` has next to no room left: SQLite reports
// a write that ran out of room as SQLITE_FULL, but growing its shared-memory
// file or creating its log as a plain I/O failure.
bool diskNearlyFull(const QString& path) {
    const QStorageInfo volume(QFileInfo(path).absolutePath());
    constexpr qint64 room = 1 << 20;
    return volume.isValid() && volume.isReady() && volume.bytesAvailable() >= 0 &&
           volume.bytesAvailable() < room;
}

StoreError diskFullError(const QString& path) {
    return {StatusCode::ResourceExhausted,
            QStringLiteral("The disk that holds the document store (%1) is full "
                           "(RESOURCE_EXHAUSTED)")
                .arg(folderOf(path)),
            true};
}

StoreError readOnlyError(const QString& path) {
    return {StatusCode::PermissionDenied,
            QStringLiteral("The document store in %1 is read-only, so changes cannot be saved "
                           "(PERMISSION_DENIED)")
                .arg(folderOf(path)),
            true};
}

StoreError sqliteError(sqlite3* db, int rc, const QString& path) {
    const int primary = rc & 0xFF;
    if (primary == SQLITE_FULL ||
        ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && diskNearlyFull(path)))
        return diskFullError(path);
    // The connection's message is the most specific one, when it is about rc.
    const char* text =
        db && sqlite3_extended_errcode(db) == rc ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return StoreError{statusFor(rc), QString::fromUtf8(text)};
}

// Binds and steps always go through these; parameters are never spliced in.
void bindText(sqlite3_stmt* s, int i, const QString& text) {
    const QByteArray u = text.toUtf8();
    sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

void bindBlob(sqlite3_stmt* s, int i, const QByteArray& blob) {
    sqlite3_bind_blob(s, i, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return QString::fromUtf8(p, sqlite3_column_bytes(s, i));
}

// Leaves a cached statement ready for its next use, whatever happened.
struct ResetOnExit {
    sqlite3_stmt* s;
    ~ResetOnExit() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

}  // namespace

struct SqliteStore::Statements {
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* ordered = nullptr;
    sqlite3_stmt* equal = nullptr;
    sqlite3_stmt* find = nullptr;
    sqlite3_stmt* insertDoc = nullptr;
    sqlite3_stmt* insertIndex = nullptr;
    sqlite3_stmt* updateDoc = nullptr;
    sqlite3_stmt* unindexField = nullptr;
    sqlite3_stmt* unindexDoc = nullptr;
    sqlite3_stmt* deleteDoc = nullptr;
    sqlite3_stmt* beginRead = nullptr;
    sqlite3_stmt* byId = nullptr;
    sqlite3_stmt* dataVersion = nullptr;

    ~Statements() {
        for (sqlite3_stmt* s :
             {begin, commit, rollback, ordered, equal, find, insertDoc, insertIndex, updateDoc,
              unindexField, unindexDoc, deleteDoc, beginRead, byId, dataVersion})
            sqlite3_finalize(s);
    }
};

const char* SqliteStore::orderedReadSql() { return orderedSql; }

StoreResult<std::unique_ptr<SqliteStore>> SqliteStore::open(const QString& path, int busyTimeoutMs,
                                                            int maxPages, qint64 changeLogKeep) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return ownStoreError(StatusCode::PermissionDenied,
                             QStringLiteral("cannot create the store's folder %1").arg(folder));
    // A file that holds anything at all was made by someone: it becomes a
    // store only when it already is one.
    const bool existedWithContent = QFileInfo(path).size() > 0;
    // A store whose folder or file cannot be written is opened for reading
    // only. Left to itself, SQLite would still write into a log and index
    // file left behind in a read-only folder, and report success for changes
    // that the next start cannot find.
    const bool readOnly = !QFileInfo(folder).isWritable() ||
                          (QFileInfo::exists(path) && !QFileInfo(path).isWritable());
    if (readOnly && !existedWithContent)
        return ownStoreError(StatusCode::PermissionDenied,
                             QStringLiteral("The folder %1 is read-only, so the document store "
                                            "cannot be created there (PERMISSION_DENIED)")
                                 .arg(QDir::toNativeSeparators(folder)));

    sqlite3* db = nullptr;
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                SQLITE_OPEN_NOMUTEX;
    QByteArray name = QFile::encodeName(path);
    // Without a log beside it, a read-only folder cannot take the log's index
    // file that SQLite needs to read: the file alone is the whole store then,
    // and SQLite is told that nothing else will change it.
    if (readOnly && !QFileInfo::exists(path + QStringLiteral("-wal"))) {
        name = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    }
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    std::unique_ptr<SqliteStore> store(new SqliteStore(db, path));
    // Says which file, unless the error already names the store's folder.
    auto withPath = [&path](StoreError e) {
        if (!e.message.contains(folderOf(path))) e.message += QStringLiteral(" (%1)").arg(path);
        return std::unexpected(e);
    };
    if (rc != SQLITE_OK) return withPath(sqliteError(db, rc, path));
    // SQLite itself falls back to reading only when the file refuses writes.
    store->m_readOnly = readOnly || sqlite3_db_readonly(db, "main") == 1;
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);

    // Reads the single integer a pragma or count answers with.
    auto scalar = [db, &path](const char* sql) -> StoreResult<QString> {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        QString out;
        if (rc == SQLITE_ROW) out = columnText(s, 0);
        const StoreError e = sqliteError(db, rc, path);
        sqlite3_finalize(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return std::unexpected(e);
        return out;
    };

    // The first statements read the file's header: garbage shows up here.
    const auto version = scalar("PRAGMA user_version");
    if (!version) return withPath(version.error());
    const auto tables = scalar("SELECT count(*) FROM sqlite_master");
    if (!tables) return withPath(tables.error());

    if (version->toInt() == 0) {
        if (tables->toInt() != 0 || existedWithContent)
            return withPath({StatusCode::FailedPrecondition,
                             QStringLiteral("the file holds another program's database"), true});
        if (store->m_readOnly) return withPath(readOnlyError(path));
        // The schema goes in before the switch to WAL, so that an interrupted
        // creation leaves an empty file rather than a foreign-looking one.
        char* message = nullptr;
        const QByteArray create = QByteArray("BEGIN IMMEDIATE;") + schemaSql +
                                  ChangeLog::schemaSql() + QByteArray("PRAGMA user_version=") +
                                  QByteArray::number(schemaVersion) + ";COMMIT;";
        const int crc = sqlite3_exec(db, create.constData(), nullptr, nullptr, &message);
        if (crc != SQLITE_OK) {
            StoreError e = sqliteError(nullptr, crc, path);
            if (message && !e.ownText) e.message = QString::fromUtf8(message);
            sqlite3_free(message);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return withPath(e);
        }
        const auto mode = scalar("PRAGMA journal_mode=WAL");
        if (!mode) return withPath(mode.error());
    } else if (version->toInt() == 1 && store->m_readOnly) {
        // Cannot take the step: read as it is, without update times or a
        // change log (a live query gets its first set and no changes).
        store->m_firstSchema = true;
    } else if (version->toInt() == 1) {
        if (auto r = migrate(db, path); !r) return withPath(r.error());
        const auto mode = scalar("PRAGMA journal_mode=WAL");
        if (!mode) return withPath(mode.error());
    } else if (version->toInt() != schemaVersion) {
        return withPath(
            {StatusCode::FailedPrecondition,
             QStringLiteral("the store was written by a newer version (schema %1)").arg(*version),
             true});
    } else if (!store->m_readOnly) {
        const auto mode = scalar("PRAGMA journal_mode=WAL");
        if (!mode) return withPath(mode.error());
    }

    // Room for a large collection's index and records, so that repeated
    // ordered reads come from memory.
    if (const auto r = scalar("PRAGMA cache_size=-65536"); !r) return withPath(r.error());
    if (maxPages > 0) {
        const QByteArray cap = "PRAGMA max_page_count=" + QByteArray::number(maxPages);
        if (const auto r = scalar(cap.constData()); !r) return withPath(r.error());
    }
    if (!store->m_firstSchema)
        store->m_log = std::make_unique<ChangeLog>(db, std::max<qint64>(changeLogKeep, 1));
    if (auto r = store->prepareAll(); !r) return withPath(r.error());
    if (auto r = store->changedElsewhere(); !r) return withPath(r.error());
    store->m_identity = identityOf(path);
    return store;
}

SqliteStore::SqliteStore(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}

StoreResult<void> SqliteStore::migrate(sqlite3* db, const QString& path) {
    auto fail = [db, &path](int rc, char* message) -> StoreResult<void> {
        StoreError e = sqliteError(db, rc, path);
        if (message && !e.ownText) e.message = QString::fromUtf8(message);
        sqlite3_free(message);
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return std::unexpected(e);
    };
    char* message = nullptr;
    if (const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, &message);
        rc != SQLITE_OK)
        return fail(rc, message);
    // Another program may have taken the step while this one waited.
    sqlite3_stmt* s = nullptr;
    int version = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        version = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    const QByteArray step = version == 1 ? migrationFromVersion1(nowNs()) : QByteArray();
    if (const int rc = sqlite3_exec(db, (step + "COMMIT").constData(), nullptr, nullptr, &message);
        rc != SQLITE_OK)
        return fail(rc, message);
    return {};
}

std::optional<SqliteStore::FileIdentity> SqliteStore::identityOf(const QString& path) {
    const auto identity = platform::fileIdentity(path);
    if (!identity) return std::nullopt;
    return FileIdentity{identity->volume, identity->file};
}

StoreResult<void> SqliteStore::checkSameFile() const {
    if (m_identity && identityOf(m_path) == m_identity) return {};
    return ownStoreError(
        StatusCode::FailedPrecondition,
        QStringLiteral("the store file %1 was deleted or replaced while Korvane was "
                       "running, so the change cannot be kept")
            .arg(QDir::toNativeSeparators(m_path)));
}

QStringList SqliteStore::takeUnreadableReports() { return std::exchange(m_unreadableReports, {}); }

QString SqliteStore::takeReadOnlyNotice() {
    if (!m_readOnly || m_readOnlyTold) return {};
    m_readOnlyTold = true;
    return QStringLiteral(
               "The document store in %1 is read-only: the lists show what it "
               "holds, but changes cannot be saved")
        .arg(folderOf(m_path));
}

SqliteStore::~SqliteStore() {
    m_stmts.reset();
    m_log.reset();
    sqlite3_close(m_db);
}

StoreResult<void> SqliteStore::prepareAll() {
    m_stmts = std::make_unique<Statements>();
    auto& st = *m_stmts;
    const std::pair<sqlite3_stmt**, const char*> all[] = {
        {&st.begin, "BEGIN IMMEDIATE"},
        {&st.commit, "COMMIT"},
        {&st.rollback, "ROLLBACK"},
        {&st.ordered, orderedSql},
        {&st.equal,
         "SELECT d.id, d.fields, d.update_time FROM field_index AS f CROSS JOIN documents AS d "
         "ON d.doc = f.doc WHERE f.collection = ?1 AND f.field = ?2 AND f.key = ?3 ORDER BY f.id"},
        {&st.find,
         "SELECT d.doc, d.fields, d.update_time FROM documents AS d "
         "WHERE d.collection = ?1 AND d.id = ?2"},
        {&st.insertDoc,
         "INSERT INTO documents(collection, id, fields, update_time) VALUES(?1, ?2, ?3, ?4)"},
        {&st.insertIndex,
         "INSERT INTO field_index(collection, field, key, id, doc) VALUES(?1, ?2, ?3, ?4, ?5)"},
        // A document's update time moves forward with every update, even
        // when the clock does not.
        {&st.updateDoc,
         "UPDATE documents SET fields = ?2, update_time = max(?3, update_time + 1) WHERE doc = ?1"},
        {&st.unindexField, "DELETE FROM field_index WHERE doc = ?1 AND field = ?2"},
        {&st.unindexDoc, "DELETE FROM field_index WHERE doc = ?1"},
        {&st.deleteDoc, "DELETE FROM documents WHERE doc = ?1"},
        {&st.beginRead, "BEGIN"},
        {&st.byId,
         "SELECT d.id, d.fields, d.update_time FROM documents AS d "
         "WHERE d.collection = ?1 AND d.id = ?2"},
        {&st.dataVersion, "PRAGMA data_version"},
    };
    for (const auto& [slot, sql] : all) {
        // A file of the first schema, read as it is, has no update times;
        // it is read-only, so the writes that set them are never prepared.
        QByteArray text(sql);
        if (m_firstSchema && text.replace("d.update_time", "0").contains("update_time")) continue;
        const int rc = sqlite3_prepare_v3(m_db, text.constData(), -1, SQLITE_PREPARE_PERSISTENT,
                                          slot, nullptr);
        if (rc != SQLITE_OK) return std::unexpected(error(rc));
    }
    if (m_log)
        if (const int rc = m_log->prepare(); rc != SQLITE_OK) return std::unexpected(error(rc));
    return {};
}

StoreError SqliteStore::error(int rc) const {
    if ((rc & 0xFF) == SQLITE_READONLY) return readOnlyError(m_path);
    return sqliteError(m_db, rc, m_path);
}

StoreResult<void> SqliteStore::exec(sqlite3_stmt* stmt) {
    ResetOnExit reset{stmt};
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return std::unexpected(error(rc));
    return {};
}

template <typename F>
auto SqliteStore::inTransaction(F&& work) -> decltype(work()) {
    if (m_readOnly) return std::unexpected(readOnlyError(m_path));
    if (auto r = checkSameFile(); !r) return std::unexpected(r.error());
    if (auto r = exec(m_stmts->begin); !r) return std::unexpected(r.error());
    auto result = work();
    if (result) {
        if (auto r = exec(m_stmts->commit); !r) {
            result = std::unexpected(r.error());
        } else {
            // Committed into a file that is no longer at the path: gone at the next start.
            if (auto same = checkSameFile(); !same) return std::unexpected(same.error());
            return result;
        }
    }
    // Nothing of a failed write stays behind.
    if (!sqlite3_get_autocommit(m_db)) (void)exec(m_stmts->rollback);
    return result;
}

StoreResult<QList<DocumentData>> SqliteStore::collect(sqlite3_stmt* stmt, const QString& collection,
                                                      ReadSize* size,
                                                      QList<std::pair<QString, qint64>>* keys) {
    // The fields of all documents go into one array that each document holds
    // a stretch of: one allocation for the read instead of one per document,
    // given back whole when the read is let go of. Each record is decoded
    // straight from SQLite's row, which stays valid until the next step.
    QList<Fields::Entry> block;
    struct Decoded {
        QString id;
        qsizetype first, count;
        qint64 updateTime;
    };
    QList<Decoded> decoded;
    if (size) {
        block.reserve(size->entries);
        decoded.reserve(size->documents);
    }
    {
        ResetOnExit reset{stmt};
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QString id = columnText(stmt, 0);
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(stmt, 1));
            const int blobSize = sqlite3_column_bytes(stmt, 1);
            const qsizetype first = block.size();
            const auto count = decodeFieldsInto(blob, blobSize, &m_texts, block);
            // Whatever keeps one record from decoding (damage, a failed
            // checksum, a kind this build does not know), it must not hide the
            // rest of the collection: the record is left out and reported.
            if (!count) {
                noteUnreadable(collection, id, count.error());
                continue;
            }
            decoded.append({std::move(id), first, *count, sqlite3_column_int64(stmt, 2)});
        }
        if (rc != SQLITE_DONE) return std::unexpected(error(rc));
    }
    if (size) *size = {decoded.size(), block.size()};
    // Only now, with the array complete, do the documents take their stretches.
    QList<DocumentData> docs;
    docs.reserve(decoded.size());
    if (keys) keys->reserve(decoded.size());
    for (Decoded& d : decoded) {
        if (keys) keys->append({d.id, d.updateTime});
        docs.append({std::move(d.id), Fields::fromStretch(block, d.first, d.count), d.updateTime});
    }
    return docs;
}

void SqliteStore::noteUnreadable(const QString& collection, const QString& id,
                                 const StoreError& why) {
    const QString key = collection + QLatin1Char('/') + id;
    if (m_unreadableSeen.contains(key)) return;
    m_unreadableSeen.insert(key);
    m_unreadableReports.append(
        QStringLiteral("Korvane store: skipped unreadable record %1 in %2 (%3): %4")
            .arg(id, collection, QDir::toNativeSeparators(m_path), why.detail()));
}

StoreResult<QList<DocumentData>> SqliteStore::orderedRead(const QString& collection,
                                                          const QString& field) {
    sqlite3_stmt* s = m_stmts->ordered;
    bindText(s, 1, collection);
    bindText(s, 2, field);
    return collect(s, collection, &m_lastOrderedSize[collection]);
}

StoreResult<QList<DocumentData>> SqliteStore::equalityRead(const QString& collection,
                                                           const QString& field,
                                                           const Value& value) {
    sqlite3_stmt* s = m_stmts->equal;
    bindText(s, 1, collection);
    bindText(s, 2, field);
    bindBlob(s, 3, orderKey(value));
    return collect(s, collection);
}

StoreResult<QList<DocumentData>> SqliteStore::get(const QString& collection,
                                                  const QStringList& ids) {
    QList<DocumentData> found;
    sqlite3_stmt* s = m_stmts->byId;
    for (const QString& id : ids) {
        ResetOnExit reset{s};
        bindText(s, 1, collection);
        bindText(s, 2, id);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) continue;
        if (rc != SQLITE_ROW) return std::unexpected(error(rc));
        auto fields = decodeFields(static_cast<const char*>(sqlite3_column_blob(s, 1)),
                                   sqlite3_column_bytes(s, 1));
        if (!fields) return std::unexpected(fields.error());
        found.append({id, std::move(*fields), sqlite3_column_int64(s, 2)});
    }
    return found;
}

StoreResult<void> SqliteStore::indexFields(const QString& collection, const QString& id, qint64 doc,
                                           const Fields& fields) {
    sqlite3_stmt* s = m_stmts->insertIndex;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        bindText(s, 1, collection);
        bindText(s, 2, it.key());
        bindBlob(s, 3, orderKey(it.value()));
        bindText(s, 4, id);
        sqlite3_bind_int64(s, 5, doc);
        if (auto r = exec(s); !r) return r;
    }
    return {};
}

StoreResult<DocumentData> SqliteStore::create(const QString& collection, const QString& id,
                                              const Fields& fields) {
    return inTransaction([&]() -> StoreResult<DocumentData> {
        sqlite3_stmt* s = m_stmts->insertDoc;
        bindText(s, 1, collection);
        bindText(s, 2, id);
        bindBlob(s, 3, encodeFields(fields));
        const qint64 now = nowNs();
        sqlite3_bind_int64(s, 4, now);
        if (auto r = exec(s); !r) {
            if (r.error().code == StatusCode::AlreadyExists)
                return storeError(
                    StatusCode::AlreadyExists,
                    QStringLiteral("document %1 already exists in %2").arg(id, collection));
            return std::unexpected(r.error());
        }
        if (auto r = indexFields(collection, id, sqlite3_last_insert_rowid(m_db), fields); !r)
            return std::unexpected(r.error());
        if (auto r = logWrite(collection, id); !r) return std::unexpected(r.error());
        return DocumentData{id, fields, now};
    });
}

StoreResult<void> SqliteStore::update(const QString& collection, const QString& id,
                                      const Fields& fields, qint64 unchangedSince) {
    return inTransaction([&]() -> StoreResult<void> {
        sqlite3_stmt* s = m_stmts->find;
        qint64 doc = 0;
        StoreResult<QByteArray> spliced = storeError(
            StatusCode::NotFound, QStringLiteral("no document %1 in %2").arg(id, collection));
        {
            ResetOnExit reset{s};
            bindText(s, 1, collection);
            bindText(s, 2, id);
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                doc = sqlite3_column_int64(s, 0);
                if (unchangedSince != 0 && sqlite3_column_int64(s, 2) != unchangedSince)
                    return storeError(StatusCode::FailedPrecondition,
                                      QStringLiteral("document %1 in %2 changed since it was read")
                                          .arg(id, collection));
                // Only the named fields are written anew; the others keep their bytes.
                spliced = spliceFields(static_cast<const char*>(sqlite3_column_blob(s, 1)),
                                       sqlite3_column_bytes(s, 1), fields);
            } else if (rc != SQLITE_DONE) {
                return std::unexpected(error(rc));
            }
        }
        if (!spliced) return std::unexpected(spliced.error());

        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            sqlite3_stmt* u = m_stmts->unindexField;
            sqlite3_bind_int64(u, 1, doc);
            bindText(u, 2, it.key());
            if (auto r = exec(u); !r) return r;
        }
        sqlite3_stmt* u = m_stmts->updateDoc;
        sqlite3_bind_int64(u, 1, doc);
        bindBlob(u, 2, *spliced);
        sqlite3_bind_int64(u, 3, nowNs());
        if (auto r = exec(u); !r) return r;
        if (auto r = indexFields(collection, id, doc, fields); !r) return r;
        return logWrite(collection, id);
    });
}

StoreResult<void> SqliteStore::remove(const QString& collection, const QString& id) {
    return inTransaction([&]() -> StoreResult<void> {
        sqlite3_stmt* s = m_stmts->find;
        qint64 doc = 0;
        {
            ResetOnExit reset{s};
            bindText(s, 1, collection);
            bindText(s, 2, id);
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_DONE)  // already gone: checked in the same transaction
                return storeError(StatusCode::NotFound,
                                  QStringLiteral("no document %1 in %2").arg(id, collection));
            if (rc != SQLITE_ROW) return std::unexpected(error(rc));
            doc = sqlite3_column_int64(s, 0);
        }
        sqlite3_stmt* u = m_stmts->unindexDoc;
        sqlite3_bind_int64(u, 1, doc);
        if (auto r = exec(u); !r) return r;
        sqlite3_stmt* d = m_stmts->deleteDoc;
        sqlite3_bind_int64(d, 1, doc);
        if (auto r = exec(d); !r) return r;
        return logWrite(collection, id);
    });
}

}  // namespace korvane::store::local

namespace korvane::store::local {

StoreResult<void> SqliteStore::logWrite(const QString& collection, const QString& id) {
    if (!m_log) return {};
    if (const int rc = m_log->record(collection, id); rc != SQLITE_OK)
        return std::unexpected(error(rc));
    return {};
}

template <typename F>
auto SqliteStore::inReadTransaction(F&& work) -> decltype(work()) {
    if (auto r = exec(m_stmts->beginRead); !r) return std::unexpected(r.error());
    auto result = work();
    // A read transaction changes nothing: ending it can only fail to let go
    // of the snapshot, and then the rollback does.
    if (result && exec(m_stmts->commit)) return result;
    if (!sqlite3_get_autocommit(m_db)) (void)exec(m_stmts->rollback);
    return result;
}

StoreResult<qint64> SqliteStore::logSequence() {
    qint64 seq = 0;
    if (!m_log) return seq;
    if (const int rc = m_log->current(&seq); rc != SQLITE_OK) return std::unexpected(error(rc));
    return seq;
}

StoreResult<SqliteStore::LiveSet> SqliteStore::liveRead(const QString& collection,
                                                        const QString& field) {
    return inReadTransaction([&]() -> StoreResult<LiveSet> {
        const auto seq = logSequence();
        if (!seq) return std::unexpected(seq.error());
        LiveSet set;
        set.sequence = *seq;
        sqlite3_stmt* s = m_stmts->ordered;
        bindText(s, 1, collection);
        bindText(s, 2, field);
        auto docs = collect(s, collection, &m_lastOrderedSize[collection], &set.keys);
        if (!docs) return std::unexpected(docs.error());
        set.documents = std::move(*docs);
        return set;
    });
}

StoreResult<SqliteStore::LiveRows> SqliteStore::liveRows(const QString& collection,
                                                         const QString& field,
                                                         const QStringList& keys) {
    return inReadTransaction([&]() -> StoreResult<LiveRows> {
        const auto seq = logSequence();
        if (!seq) return std::unexpected(seq.error());
        LiveRows live;
        live.sequence = *seq;
        // Each record is copied out of SQLite's row, valid until the next
        // step, and decoded into its row of texts on a worker meanwhile.
        ListedRead read(keys, field);
        sqlite3_stmt* s = m_stmts->ordered;
        bindText(s, 1, collection);
        bindText(s, 2, field);
        {
            ResetOnExit reset{s};
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                const qsizetype idSize = sqlite3_column_bytes(s, 0);
                const auto* blob = static_cast<const char*>(sqlite3_column_blob(s, 1));
                read.add(QByteArrayView(id, idSize),
                         QByteArrayView(blob, sqlite3_column_bytes(s, 1)),
                         sqlite3_column_int64(s, 2));
            }
            if (rc != SQLITE_DONE) return std::unexpected(error(rc));
        }
        auto made = read.finish();
        for (const auto& [id, why] : std::as_const(made.unreadable))
            noteUnreadable(collection, id, why);
        live.set = std::move(made.set);
        live.ids = std::move(made.ids);
        live.idRows = std::move(made.idRows);
        m_lastOrderedSize[collection].documents = live.idRows.size();
        return live;
    });
}

StoreResult<SqliteStore::LogStep> SqliteStore::changesSince(const QString& collection,
                                                            const QString& field, qint64 after,
                                                            qsizetype mostById) {
    return inReadTransaction([&]() -> StoreResult<LogStep> {
        LogStep step;
        const auto seq = logSequence();
        if (!seq) return std::unexpected(seq.error());
        step.sequence = *seq;
        if (*seq == after) return step;
        qint64 trimmed = 0;
        if (const int rc = m_log->trimmedUpTo(&trimmed); rc != SQLITE_OK)
            return std::unexpected(error(rc));
        QStringList ids;
        if (trimmed <= after)
            if (const int rc = m_log->idsAfter(collection, after, &ids); rc != SQLITE_OK)
                return std::unexpected(error(rc));
        // Entries this query has not seen are gone, or so many documents
        // changed that one ordered read costs less than reading them one by
        // one: the whole set comes instead.
        if (trimmed > after || ids.size() > mostById) {
            auto docs = orderedRead(collection, field);
            if (!docs) return std::unexpected(docs.error());
            step.whole = true;
            step.present = std::move(*docs);
            return step;
        }
        sqlite3_stmt* s = m_stmts->byId;
        for (const QString& id : ids) {
            bindText(s, 1, collection);
            bindText(s, 2, id);
            auto found = collect(s, collection);
            if (!found) return std::unexpected(found.error());
            if (!found->isEmpty() && found->front().fields.contains(field))
                step.present.append(std::move(found->front()));
            else
                step.absent.append(id);
        }
        return step;
    });
}

StoreResult<bool> SqliteStore::changedElsewhere() {
    sqlite3_stmt* s = m_stmts->dataVersion;
    ResetOnExit reset{s};
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) return std::unexpected(error(rc));
    const qint64 version = sqlite3_column_int64(s, 0);
    return std::exchange(m_dataVersion, version) != version;
}

StoreResult<void> SqliteStore::checkReadable() const {
    if (m_identity && identityOf(m_path) == m_identity) return {};
    return ownStoreError(StatusCode::Unavailable,
                         QStringLiteral("The store file %1 was deleted or replaced while Korvane "
                                        "was running (UNAVAILABLE)")
                             .arg(QDir::toNativeSeparators(m_path)));
}

}  // namespace korvane::store::local
