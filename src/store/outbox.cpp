#include "store/outbox.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>

#include "core/guarded_then.h"
#include "store/local/field_codec.h"
#include "store/local/local_backend.h"
#include "store/store_instance.h"

namespace korvane::store {

bool isTransient(const StoreError& error) {
    switch (error.code) {
        case StatusCode::Unavailable:  // the embedded store's busy file is one too
        case StatusCode::DeadlineExceeded:
        case StatusCode::Aborted:
        case StatusCode::Internal:
        case StatusCode::Unknown:
            return true;
        default:
            return false;
    }
}

QString waitingText() {
    return QStringLiteral(
        "Saved on this computer; it will be stored when the document store can be reached");
}

QString waitingCountText(qsizetype count) {
    if (count <= 0) return {};
    return count == 1 ? QStringLiteral("1 change waiting")
                      : QStringLiteral("%1 changes waiting").arg(count);
}

QString quitQuestion(qsizetype count) {
    return count == 1 ? QStringLiteral(
                            "1 change is not stored yet. Quit anyway? It will be sent "
                            "at the next start")
                      : QStringLiteral(
                            "%1 changes are not stored yet. Quit anyway? They will be "
                            "sent at the next start")
                            .arg(count);
}

namespace {

const char* kindName(OutboxWrite::Kind kind) {
    switch (kind) {
        case OutboxWrite::Kind::Create:
            return "create";
        case OutboxWrite::Kind::Update:
            return "update";
        case OutboxWrite::Kind::Remove:
            return "remove";
        case OutboxWrite::Kind::Restore:
            return "restore";
    }
    return "";
}

std::optional<OutboxWrite::Kind> kindOf(const QByteArray& name) {
    for (const auto kind : {OutboxWrite::Kind::Create, OutboxWrite::Kind::Update,
                            OutboxWrite::Kind::Remove, OutboxWrite::Kind::Restore})
        if (name == kindName(kind)) return kind;
    return std::nullopt;
}

void complain(const QString& what) {
    std::fprintf(stderr, "Korvane outbox: %s\n", what.toUtf8().constData());
    std::fflush(stderr);
}

}  // namespace

// The outbox's file: one SQLite connection, worked on a thread of its own in
// the order the jobs were given.
struct Outbox::File {
    QThreadPool worker;
    sqlite3* db = nullptr;  // worker only

    File() { worker.setMaxThreadCount(1); }
    ~File() {
        run([this] { closeDb(); });
        worker.waitForDone();
    }

    template <typename F>
    void run(F job) {
        worker.start(std::move(job));
    }

    void closeDb() {
        if (db) sqlite3_close(db);
        db = nullptr;
    }

    bool exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
        complain(QString::fromUtf8(message ? message : "failed"));
        sqlite3_free(message);
        return false;
    }

    // Worker: opens the file and reads what waits in it, oldest first.
    QList<std::pair<qint64, OutboxWrite>> open(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            complain(
                QStringLiteral("cannot open %1: %2")
                    .arg(QDir::toNativeSeparators(path), QString::fromUtf8(sqlite3_errmsg(db))));
            closeDb();
            return {};
        }
        sqlite3_busy_timeout(db, 2000);
        if (!exec("CREATE TABLE IF NOT EXISTS waiting(seq INTEGER PRIMARY KEY, kind TEXT NOT NULL, "
                  "collection TEXT NOT NULL, id TEXT NOT NULL, fields BLOB NOT NULL, "
                  "stored_text TEXT NOT NULL, failed_text TEXT NOT NULL)")) {
            closeDb();
            return {};
        }
        QList<std::pair<qint64, OutboxWrite>> kept;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT seq, kind, collection, id, fields, stored_text, failed_text "
                           "FROM waiting ORDER BY seq",
                           -1, &s, nullptr);
        const auto text = [&s](int i) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                     sqlite3_column_bytes(s, i));
        };
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            const qint64 seq = sqlite3_column_int64(s, 0);
            const auto kind =
                kindOf(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                                  sqlite3_column_bytes(s, 1)));
            auto fields = local::decodeFields(static_cast<const char*>(sqlite3_column_blob(s, 4)),
                                              sqlite3_column_bytes(s, 4));
            if (!kind || !fields) {
                // Kept in the file for whoever looks into it; never sent half-read.
                complain(QStringLiteral("skipped unreadable entry %1").arg(seq));
                continue;
            }
            kept.append(
                {seq, OutboxWrite{*kind, text(2), text(3), std::move(*fields), text(5), text(6)}});
        }
        sqlite3_finalize(s);
        return kept;
    }

    void insert(qint64 seq, const OutboxWrite& write) {
        if (!db) return;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT OR REPLACE INTO waiting(seq, kind, collection, id, fields, "
                           "stored_text, failed_text) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                           -1, &s, nullptr);
        const auto bind = [&s](int i, const QString& value) {
            const QByteArray u = value.toUtf8();
            sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        };
        const QByteArray fields = local::encodeFields(write.fields);
        sqlite3_bind_int64(s, 1, seq);
        sqlite3_bind_text(s, 2, kindName(write.kind), -1, SQLITE_STATIC);
        bind(3, write.collection);
        bind(4, write.id);
        sqlite3_bind_blob(s, 5, fields.constData(), int(fields.size()), SQLITE_TRANSIENT);
        bind(6, write.storedText);
        bind(7, write.failedText);
        if (sqlite3_step(s) != SQLITE_DONE)
            complain(QStringLiteral("cannot keep a write: ") +
                     QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_finalize(s);
    }

    void remove(qint64 seq) {
        if (!db) return;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "DELETE FROM waiting WHERE seq = ?1", -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, seq);
        if (sqlite3_step(s) != SQLITE_DONE)
            complain(QStringLiteral("cannot forget a write: ") +
                     QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_finalize(s);
    }
};

namespace {
Outbox*& theOutbox() {
    static Outbox* outbox = nullptr;
    return outbox;
}
}  // namespace

Outbox& Outbox::instance() {
    // Lives as long as the process; reachable, so no leak.
    if (!theOutbox()) theOutbox() = new Outbox;
    return *theOutbox();
}

void Outbox::resetForTesting() {
    delete theOutbox();
    theOutbox() = nullptr;
}

QString Outbox::defaultPath() {
    return QFileInfo(defaultLocalStorePath()).dir().filePath(QStringLiteral("outbox.db"));
}

Outbox::Outbox() : m_nextSeq(QDateTime::currentMSecsSinceEpoch() * 1000) {
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &Outbox::sendNext);
}

Outbox::~Outbox() = default;

void Outbox::setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds most) {
    m_firstDelay = first;
    m_mostDelay = most;
    m_delay = first;
}

void Outbox::useFile(const QString& path) {
    if (m_file) return;
    m_file = std::make_unique<File>();
    File* file = m_file.get();
    QPointer<Outbox> self(this);
    file->run([file, path, self] {
        auto kept = file->open(path);
        // Handed to the UI thread, where the outbox is looked at; the file
        // outlives this job (its end waits for it).
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, kept = std::move(kept)] {
                if (!self || kept.isEmpty()) return;
                // Those of the last run go first, in their order.
                for (qsizetype i = kept.size() - 1; i >= 0; --i) {
                    self->m_waiting.prepend(kept.at(i).second);
                    self->m_waitingSeqs.prepend(kept.at(i).first);
                    self->m_nextSeq = std::max(self->m_nextSeq, kept.at(i).first + 1);
                }
                emit self->waitingChanged(self->m_waiting.size());
                self->retryNow();
            },
            Qt::QueuedConnection);
    });
}

void Outbox::closeFile() { m_file.reset(); }

void Outbox::keep(qint64 seq, const OutboxWrite& write) {
    if (File* file = m_file.get()) file->run([file, seq, write] { file->insert(seq, write); });
}

void Outbox::forget(qint64 seq) {
    if (File* file = m_file.get()) file->run([file, seq] { file->remove(seq); });
}

bool Outbox::waitsFor(const OutboxWrite& write) const {
    return std::any_of(m_waiting.begin(), m_waiting.end(), [&](const OutboxWrite& w) {
        return w.collection == write.collection && w.id == write.id;
    });
}

QFuture<StoreResult<void>> Outbox::attempt(const OutboxWrite& write) const {
    const auto store = Firestore::instance();
    if (!store) return QtFuture::makeReadyFuture<StoreResult<void>>(std::unexpected(store.error()));
    const CollectionReference collection = (*store)->collection(write.collection);
    switch (write.kind) {
        case OutboxWrite::Kind::Create:
            return collection.add(write.fields, write.id)
                .then([](const StoreResult<Document>& added) -> StoreResult<void> {
                    if (!added) return std::unexpected(added.error());
                    return {};
                });
        case OutboxWrite::Kind::Restore:
            return collection.restore(write.fields, write.id)
                .then([](const StoreResult<Document>& restored) -> StoreResult<void> {
                    if (!restored) return std::unexpected(restored.error());
                    return {};
                });
        case OutboxWrite::Kind::Update:
            return collection.doc(write.id).update(write.fields, write.unchangedSince);
        case OutboxWrite::Kind::Remove:
            return collection.doc(write.id).remove();
    }
    return {};
}

QFuture<SendOutcome> Outbox::send(OutboxWrite write) {
    const qint64 seq = m_nextSeq++;
    // Kept in the file while it is under way too: a run that ends before
    // the answer sends it again at the next start, which stores it once.
    keep(seq, write);
    if (waitsFor(write)) {
        write.unchangedSince = 0;  // sent later: as a resend
        m_waiting.append(write);
        m_waitingSeqs.append(seq);
        emit waitingChanged(m_waiting.size());
        if (!m_resending && !m_retry.isActive()) scheduleRetry();
        return QtFuture::makeReadyFuture(SendOutcome{SendOutcome::State::Waiting, {}});
    }
    return core::thenGuarded(attempt(write), this,
                             [this, seq, write](const StoreResult<void>& done) {
                                 if (done) {
                                     forget(seq);
                                     return SendOutcome{SendOutcome::State::Stored, {}};
                                 }
                                 if (!isTransient(done.error())) {
                                     forget(seq);
                                     return SendOutcome{SendOutcome::State::Failed, done.error()};
                                 }
                                 OutboxWrite resend = write;
                                 resend.unchangedSince = 0;
                                 m_waiting.append(resend);
                                 m_waitingSeqs.append(seq);
                                 emit waitingChanged(m_waiting.size());
                                 if (!m_resending && !m_retry.isActive()) scheduleRetry();
                                 return SendOutcome{SendOutcome::State::Waiting, done.error()};
                             });
}

void Outbox::scheduleRetry() {
    m_retry.start(m_delay);
    m_delay = std::min(m_delay * 2, m_mostDelay);
}

void Outbox::retryNow() {
    m_delay = m_firstDelay;
    if (m_resending) return;
    m_retry.stop();
    sendNext();
}

void Outbox::sendNext() {
    if (m_waiting.isEmpty() || m_resending) return;
    m_resending = true;
    const OutboxWrite write = m_waiting.first();
    const qint64 seq = m_waitingSeqs.first();
    core::thenGuarded(attempt(write), this, [this, write, seq](StoreResult<void> done) {
        m_resending = false;
        // A resent delete that finds nothing: an earlier send (its answer
        // lost) or someone else removed it; either way it is gone.
        if (!done && write.kind == OutboxWrite::Kind::Remove &&
            done.error().code == StatusCode::NotFound && !done.error().ownText)
            done = {};
        if (!done && isTransient(done.error())) {
            scheduleRetry();
            return;
        }
        const qsizetype at = m_waitingSeqs.indexOf(seq);
        if (at >= 0) {
            m_waiting.removeAt(at);
            m_waitingSeqs.removeAt(at);
        }
        forget(seq);
        m_delay = m_firstDelay;
        emit waitingChanged(m_waiting.size());
        if (done)
            emit landed(write);
        else
            emit failedForGood(write, write.failedText + done.error().text());
        sendNext();
    });
}

}  // namespace korvane::store
