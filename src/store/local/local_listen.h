#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "store/live_query.h"
#include "store/local/member_times.h"

namespace korvane::store::local {

class SqliteStore;

// What a live query's handle and the store's thread share. The callbacks are
// called, replaced and let go of on the opening thread only; the store's
// thread reads no more than the flag.
struct ListenShared {
    explicit ListenShared(ListenCallbacks c) : callbacks(std::move(c)) {}
    std::atomic<bool> cancelled{false};
    ListenCallbacks callbacks;
};

// The handle: letting go of it (on the opening thread) stops every call still
// on its way, lets go of the callbacks there, and tells the store's thread to
// forget the query.
class LocalListenHandle final : public ListenHandle {
public:
    explicit LocalListenHandle(std::shared_ptr<ListenShared> shared)
        : m_shared(std::move(shared)) {}
    ~LocalListenHandle() override;

private:
    std::shared_ptr<ListenShared> m_shared;
};

// The live queries of one store, kept on its thread: each query's sequence
// in the change log and the ids (with update times) of its set, from which
// the log's entries become Added, Changed and Removed.
class LocalListeners {
public:
    // Hands a call to the opening thread, in order.
    using Post = std::function<void(std::function<void()>)>;
    explicit LocalListeners(Post post);

    // Reads the query's first set, or tells why it cannot yet and tries
    // again at the next poll. With `rowKeys`, the set goes out as rows of
    // them (ListenCallbacks::rows).
    void add(std::shared_ptr<ListenShared> shared, const QString& collection, const QString& field,
             SqliteStore& store, QStringList rowKeys = {});
    bool any();
    // After a write through this store's connection.
    void afterWrite(SqliteStore& store);
    // Now and then while anyone listens: sees what other connections wrote.
    void poll(SqliteStore& store);
    // The store is closed: nothing more is delivered.
    void clear();

    // More written documents than this are read as one whole set.
    static constexpr qsizetype mostById = 2000;

private:
    struct Listener {
        std::shared_ptr<ListenShared> shared;
        QString collection;
        QString field;
        QStringList rowKeys;
        bool started = false;  // the first set went out
        qint64 sequence = 0;
        MemberTimes members;                // id -> update time
        std::optional<StoreError> trouble;  // Retrying was told, Connected not yet
    };

    void start(Listener& l, SqliteStore& store);
    void startWithRows(Listener& l, SqliteStore& store);
    void catchUp(Listener& l, SqliteStore& store);
    void tellTrouble(Listener& l, const StoreError& reason);
    void deliver(Listener& l, QList<DocumentChange> changes);
    void tellStatus(Listener& l, ListenStatus status);
    void prune();

    Post m_post;
    std::vector<Listener> m_listeners;
};

}  // namespace korvane::store::local
