#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "store/store_error.h"
#include "store/value.h"

namespace korvane::store {

// One write as the outbox carries it.
struct OutboxWrite {
    enum class Kind { Create, Update, Remove, Restore };
    Kind kind = Kind::Create;
    QString collection;
    QString id;     // the document's
    Fields fields;  // Create, Restore: the document; Update: the fields written; Remove: none
    // What the user reads when the write lands after it waited, and the
    // lead-in of its failure for good ("Failed to submit work order: ").
    QString storedText;
    QString failedText;
    // Update: written only while the document's update time is still this
    // (0: whatever it is). The first send alone carries it, so it is not
    // kept in the file: after a lost answer, a resend would find the time of
    // its own write.
    qint64 unchangedSince = 0;

    bool operator==(const OutboxWrite&) const = default;
};

// How the first send of a write ended.
struct SendOutcome {
    enum class State {
        Stored,   // the store confirmed it
        Waiting,  // the store could not be reached: kept, and sent again later
        Failed,   // refused for good: `error` says why
    };
    State state = State::Stored;
    std::optional<StoreError> error;
};

// A failure that may pass by itself: the store unreachable or slow, a
// transaction that lost a race, a busy file.
bool isTransient(const StoreError& error);

// "Saved on this computer; …": what a write that waits tells the user.
QString waitingText();
// "2 changes waiting", empty for none.
QString waitingCountText(qsizetype count);
// The question before quitting with `count` writes waiting.
QString quitQuestion(qsizetype count);

// The process's writes. Every write goes through here: one that fails with a
// transient status is kept (in a small file of its own once useFile() is
// called, so that it survives a restart) and sent again with a growing pause
// until it lands or is refused for good. Writes to a document that has one
// waiting go behind it, so they reach the store in the order made. Everything
// here runs on the UI thread; the file is written on a thread of its own.
// Sends go to the process-wide store (Firestore::instance()).
class Outbox : public QObject {
    Q_OBJECT
public:
    static Outbox& instance();
    // <user data folder>/korvane/outbox.db, beside the embedded store's file.
    static QString defaultPath();

    // Keeps the writes in the file at `path` from now on, and sends those it
    // already holds (left by an earlier run). A file that cannot be opened is
    // reported on standard error; the writes are then kept in memory only.
    void useFile(const QString& path);

    QFuture<SendOutcome> send(OutboxWrite write);

    // Writes kept for a later send (those waiting, and one being sent again).
    qsizetype waitingCount() const { return m_waiting.size(); }
    const QList<OutboxWrite>& waiting() const { return m_waiting; }

    // The pause before the first resend, doubling up to `most`; tests shorten it.
    void setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds most);
    // Sends the waiting writes now instead of after the pause.
    void retryNow();

    // Finishes the file's pending writes and closes it (at quit); what waits
    // stays in it for the next start.
    void closeFile();

    // Tests: a fresh, empty outbox without a file.
    static void resetForTesting();

signals:
    void waitingChanged(qsizetype count);
    // A write that waited has landed: its storedText.
    void landed(const korvane::store::OutboxWrite& write);
    // A write that waited was refused for good: its failedText and the reason.
    void failedForGood(const korvane::store::OutboxWrite& write, const QString& text);

private:
    Outbox();
    ~Outbox() override;
    struct File;

    QFuture<StoreResult<void>> attempt(const OutboxWrite& write) const;
    bool waitsFor(const OutboxWrite& write) const;
    void keep(qint64 seq, const OutboxWrite& write);
    void forget(qint64 seq);
    void scheduleRetry();
    void sendNext();

    QList<OutboxWrite> m_waiting;
    QList<qint64> m_waitingSeqs;  // the file's key of each waiting write
    // The file's keys: from the start time on, so that a run's writes follow
    // the last run's and never take a key the file holds before it is read.
    qint64 m_nextSeq;
    bool m_resending = false;
    std::chrono::milliseconds m_firstDelay{1000};
    std::chrono::milliseconds m_mostDelay{60000};
    std::chrono::milliseconds m_delay{1000};
    QTimer m_retry;
    std::unique_ptr<File> m_file;
};

}  // namespace korvane::store
