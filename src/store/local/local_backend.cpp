#include "store/local/local_backend.h"

#include <QObject>
#include <QPromise>
#include <QStandardPaths>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "core/owner_thread.h"
#include "core/release_on_worker.h"
#include "store/local/local_listen.h"
#include "store/local/sqlite_store.h"
#include "store/store_notices.h"

namespace korvane::store {

namespace {

// Runs the SQLite work on a thread of its own, so the UI thread never waits
// on the disk, and hands every result back to the opening thread. Ends on
// the opening thread too (core::ownedByThisThread), where its results go.
class LocalBackend final : public Backend {
public:
    explicit LocalBackend(std::unique_ptr<local::SqliteStore> store)
        : m_store(std::move(store)),
          m_listeners([this](std::function<void()> call) {
              QMetaObject::invokeMethod(&m_home, std::move(call), Qt::QueuedConnection);
          }),
          m_thread([this] { run(); }) {}

    ~LocalBackend() override {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        // Writes already accepted still reach the file; their completions are
        // dropped with m_home.
        m_thread.join();
    }

    QFuture<StoreResult<QList<DocumentData>>> orderedRead(const QString& collection,
                                                          const QString& field) override {
        return post<QList<DocumentData>>(Job::Read, [collection, field](local::SqliteStore& s) {
            return s.orderedRead(collection, field);
        });
    }
    QFuture<StoreResult<QList<DocumentData>>> equalityRead(const QString& collection,
                                                           const QString& field,
                                                           const Value& value) override {
        return post<QList<DocumentData>>(Job::Read,
                                         [collection, field, value](local::SqliteStore& s) {
                                             return s.equalityRead(collection, field, value);
                                         });
    }
    QFuture<StoreResult<QList<DocumentData>>> get(const QString& collection,
                                                  const QStringList& ids) override {
        return post<QList<DocumentData>>(
            Job::Read, [collection, ids](local::SqliteStore& s) { return s.get(collection, ids); });
    }
    QFuture<StoreResult<AggregateResult>> aggregate(const QString& collection,
                                                    const AggregateQuery& query) override {
        return post<AggregateResult>(Job::Read, [collection, query](local::SqliteStore& s) {
            return s.aggregate(collection, query);
        });
    }
    QFuture<StoreResult<DocumentData>> create(const QString& collection, const QString& id,
                                              const Fields& fields) override {
        return post<DocumentData>(Job::Write, [collection, id, fields](local::SqliteStore& s) {
            return s.create(collection, id, fields);
        });
    }
    QFuture<StoreResult<void>> update(const QString& collection, const QString& id,
                                      const Fields& fields, qint64 unchangedSince = 0) override {
        return post<void>(Job::Write,
                          [collection, id, fields, unchangedSince](local::SqliteStore& s) {
                              return s.update(collection, id, fields, unchangedSince);
                          });
    }
    // The first set and the log's sequence come from one read; then the
    // store's thread follows the change log, at once after this backend's
    // writes and on a timer for other connections' (local_listen.h).
    Listening listen(const QString& collection, const QString& field,
                     ListenCallbacks callbacks) override {
        // Rows are made only for a listener that takes them.
        QStringList rowKeys = callbacks.rows ? callbacks.rowKeys : QStringList();
        auto shared = std::make_shared<local::ListenShared>(std::move(callbacks));
        enqueue([this, shared, collection, field, rowKeys = std::move(rowKeys)] {
            if (m_store) {
                m_listeners.add(shared, collection, field, *m_store, rowKeys);
                // A list screen that listens tells the window of a read-only
                // store as one that reads does.
                tellNotices(true);
                return;
            }
            QMetaObject::invokeMethod(
                &m_home,
                [shared] {
                    if (!shared->cancelled && shared->callbacks.status)
                        shared->callbacks.status({ListenStatus::State::Failed, closedError()});
                },
                Qt::QueuedConnection);
        });
        return std::make_unique<local::LocalListenHandle>(std::move(shared));
    }
    QFuture<StoreResult<void>> remove(const QString& collection, const QString& id) override {
        return post<void>(Job::Write, [collection, id](local::SqliteStore& s) {
            return s.remove(collection, id);
        });
    }

    // Closing the file in SQLite writes its log back into it and removes the
    // log and its index file, so nothing is left beside the store.
    void close() override {
        std::promise<void> closed;
        auto done = closed.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back([this, &closed] {
                m_listeners.clear();
                m_store.reset();
                closed.set_value();
            });
        }
        m_wake.notify_one();
        done.wait();
    }

private:
    enum class Job { Read, Write };

    static StoreError closedError() {
        return {StatusCode::Unavailable,
                QStringLiteral("The document store is closed (UNAVAILABLE)"), true};
    }

    void enqueue(std::function<void()> job) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    // Records that did not decode, told on standard error; returns how many.
    qsizetype printUnreadable() {
        const QStringList unreadable = m_store ? m_store->takeUnreadableReports() : QStringList();
        for (const QString& line : unreadable) std::fprintf(stderr, "%s\n", qPrintable(line));
        if (!unreadable.isEmpty()) std::fflush(stderr);
        return unreadable.size();
    }
    // The same, and told in the window, for the reads of live queries; with
    // `readOnly`, that the store is read-only too, if not told before.
    void tellNotices(bool readOnly) {
        const qsizetype skipped = printUnreadable();
        QString notice = readOnly && m_store ? m_store->takeReadOnlyNotice() : QString();
        if (skipped == 0 && notice.isEmpty()) return;
        QMetaObject::invokeMethod(
            &m_home,
            [skipped, notice = std::move(notice)] {
                if (!notice.isEmpty()) emit StoreNotices::instance().problem(notice);
                if (skipped > 0)
                    emit StoreNotices::instance().problem(
                        StoreNotices::unreadableRecordsText(skipped));
            },
            Qt::QueuedConnection);
    }

    template <typename T>
    QFuture<StoreResult<T>> post(Job kind,
                                 std::function<StoreResult<T>(local::SqliteStore&)> work) {
        auto promise = std::make_shared<QPromise<StoreResult<T>>>();
        promise->start();
        QFuture<StoreResult<T>> future = promise->future();
        // The promise is let go on the opening thread, where the completion
        // runs: the read's continuations (which may hold the last reference
        // to this backend) must never end on this store's own thread, which
        // cannot end itself. The posting thread can drop the completion after
        // it ran, so the completion empties itself.
        auto job = [this, kind, promise, work = std::move(work)]() mutable {
            // A read nobody waits for any more is skipped while still queued;
            // a write always goes out.
            if (kind == Job::Read && promise->isCanceled()) {
                QMetaObject::invokeMethod(
                    &m_home,
                    [promise = std::move(promise)]() mutable {
                        std::exchange(promise, {})->finish();
                    },
                    Qt::QueuedConnection);
                return;
            }
            auto result = std::make_shared<StoreResult<T>>(
                m_store ? work(*m_store) : std::unexpected(closedError()));
            const qsizetype skipped = printUnreadable();
            // Live queries hear of a write before its caller does, so that a
            // list shows the change by the time its screen says it was saved.
            if (kind == Job::Write && m_store) {
                m_listeners.afterWrite(*m_store);
                tellNotices(false);
            }
            // Told with the first read, which a list screen starts once the
            // window that shows notices is there.
            QString readOnly =
                m_store && kind == Job::Read ? m_store->takeReadOnlyNotice() : QString();
            QMetaObject::invokeMethod(
                &m_home,
                [promise = std::move(promise), result, skipped,
                 readOnly = std::move(readOnly)]() mutable {
                    const auto done = std::exchange(promise, {});
                    if (!readOnly.isEmpty()) emit StoreNotices::instance().problem(readOnly);
                    if (skipped > 0)
                        emit StoreNotices::instance().problem(
                            StoreNotices::unreadableRecordsText(skipped));
                    done->addResult(std::move(*result));
                    done->finish();
                    // A cancelled read's result was not taken: it goes on a
                    // worker, not here.
                    if (done->isCanceled()) core::releaseOnWorker(std::move(result));
                },
                Qt::QueuedConnection);
        };
        enqueue(std::move(job));
        return future;
    }

    // How often, while anyone listens, the store's thread looks for what
    // other connections wrote to the file.
    static constexpr std::chrono::milliseconds pollInterval{250};

    void run() {
        using Clock = std::chrono::steady_clock;
        auto nextPoll = Clock::now() + pollInterval;
        for (;;) {
            // Between jobs, however many come: a stream of writes here must
            // not hide another program's.
            const bool listening = m_store && m_listeners.any();
            if (listening && Clock::now() >= nextPoll) {
                m_listeners.poll(*m_store);
                tellNotices(false);
                nextPoll = Clock::now() + pollInterval;
            }
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                const auto ready = [this] { return m_stopping || !m_jobs.empty(); };
                if (!listening)
                    m_wake.wait(lock, ready);
                else if (!m_wake.wait_until(lock, nextPoll, ready))
                    continue;                // time to poll
                if (m_jobs.empty()) return;  // stopping, and nothing left to do
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::unique_ptr<local::SqliteStore> m_store;  // used on m_thread only; empty once closed
    QObject m_home;                     // lives on the opening thread; completions run there
    local::LocalListeners m_listeners;  // used on m_thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;  // last: starts once everything above exists
};

}  // namespace

QString defaultLocalStorePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/korvane/korvane.db");
}

StoreResult<std::shared_ptr<Backend>> openLocalBackend(const QString& path,
                                                       const LocalStoreOptions& options) {
    auto store = local::SqliteStore::open(path, options.busyTimeoutMs, options.maxPages,
                                          options.changeLogKeep);
    if (!store) return std::unexpected(store.error());
    return core::ownedByThisThread(std::make_unique<LocalBackend>(std::move(*store)));
}

namespace {
QString localPathOf(const StoreSettings& settings) {
    return settings.localPath.isEmpty() ? defaultLocalStorePath() : settings.localPath;
}
}  // namespace

StoreResult<std::shared_ptr<Backend>> openLocalBackend(const StoreSettings& settings) {
    return openLocalBackend(localPathOf(settings));
}

PendingBackend beginOpenLocalBackend(const StoreSettings& settings) {
    const LocalStoreOptions options;
    auto file = std::async(std::launch::async, [path = localPathOf(settings), options] {
        return local::SqliteStore::open(path, options.busyTimeoutMs);
    });
    // The backend itself is made by the caller's thread: its results are
    // delivered there.
    return [file = std::move(file)]() mutable -> StoreResult<std::shared_ptr<Backend>> {
        auto store = file.get();
        if (!store) return std::unexpected(store.error());
        return core::ownedByThisThread(std::make_unique<LocalBackend>(std::move(*store)));
    };
}

}  // namespace korvane::store
