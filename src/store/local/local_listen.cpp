#include "store/local/local_listen.h"

#include <QSet>
#include <algorithm>

#include "core/release_on_worker.h"
#include "store/local/sqlite_store.h"

namespace korvane::store::local {

LocalListenHandle::~LocalListenHandle() {
    m_shared->cancelled = true;
    // Whatever the callbacks hold goes here, on the thread that gave it.
    m_shared->callbacks = {};
}

LocalListeners::LocalListeners(Post post) : m_post(std::move(post)) {}

void LocalListeners::add(std::shared_ptr<ListenShared> shared, const QString& collection,
                         const QString& field, SqliteStore& store, QStringList rowKeys) {
    if (shared->cancelled) return;  // let go of before it started
    Listener l;
    l.shared = std::move(shared);
    l.collection = collection;
    l.field = field;
    l.rowKeys = std::move(rowKeys);
    m_listeners.push_back(std::move(l));
    start(m_listeners.back(), store);
}

bool LocalListeners::any() {
    prune();
    return !m_listeners.empty();
}

void LocalListeners::clear() { m_listeners.clear(); }

void LocalListeners::prune() {
    std::erase_if(m_listeners, [](const Listener& l) { return l.shared->cancelled.load(); });
}

void LocalListeners::afterWrite(SqliteStore& store) {
    prune();
    for (Listener& l : m_listeners)
        if (l.started) catchUp(l, store);
}

void LocalListeners::poll(SqliteStore& store) {
    prune();
    if (m_listeners.empty()) return;
    const auto readable = store.checkReadable();
    const auto moved =
        readable ? store.changedElsewhere() : StoreResult<bool>(std::unexpected(readable.error()));
    for (Listener& l : m_listeners) {
        if (!moved)
            tellTrouble(l, moved.error());
        else if (!l.started)
            start(l, store);
        else if (*moved || l.trouble)
            catchUp(l, store);
    }
}

void LocalListeners::start(Listener& l, SqliteStore& store) {
    // A file no longer at its path would show a set nobody can change.
    if (auto readable = store.checkReadable(); !readable) return tellTrouble(l, readable.error());
    if (!l.rowKeys.isEmpty()) return startWithRows(l, store);
    auto read = store.liveRead(l.collection, l.field);
    if (!read) return tellTrouble(l, read.error());
    l.started = true;
    // Connected is not told before the first set: the set says so.
    l.trouble.reset();
    l.sequence = read->sequence;
    // The set goes to the listener, who owns it from then on; one that was
    // cancelled on the way lets it go on a worker.
    m_post([shared = l.shared, docs = std::move(read->documents)]() mutable {
        if (shared->cancelled || !shared->callbacks.snapshot)
            return core::releaseOnWorker(std::move(docs));
        shared->callbacks.snapshot(std::move(docs));
    });
    // Built once the set is on its way: the listener does not wait for it.
    l.members = MemberTimes::of(read->keys);
}

void LocalListeners::startWithRows(Listener& l, SqliteStore& store) {
    auto read = store.liveRows(l.collection, l.field, l.rowKeys);
    if (!read) return tellTrouble(l, read.error());
    l.started = true;
    l.trouble.reset();
    l.sequence = read->sequence;
    // The times are shared with the set, which the listener owns from then
    // on; the members are built once it is on its way.
    const QList<qint64> times = read->set.updateTimes;
    m_post([shared = l.shared, set = std::make_shared<ListedSet>(std::move(read->set))]() mutable {
        if (shared->cancelled || !shared->callbacks.rows)
            return core::releaseOnWorker(std::move(set));
        shared->callbacks.rows(std::move(*set));
    });
    l.members = MemberTimes(std::move(read->ids), read->idRows, times);
}

void LocalListeners::catchUp(Listener& l, SqliteStore& store) {
    auto step = store.changesSince(l.collection, l.field, l.sequence, mostById);
    if (!step) return tellTrouble(l, step.error());
    if (l.trouble) {
        l.trouble.reset();
        tellStatus(l, {ListenStatus::State::Connected, std::nullopt});
    }
    l.sequence = step->sequence;
    using Kind = DocumentChange::Kind;
    QList<DocumentChange> changes;
    if (step->whole) {
        // Told only where the set differs from the one the listener holds.
        QSet<QString> seen;
        seen.reserve(step->present.size());
        for (const DocumentData& d : std::as_const(step->present)) {
            seen.insert(d.id);
            const auto known = l.members.find(d.id);
            if (!known)
                changes.append({Kind::Added, d});
            else if (*known != d.updateTime)
                changes.append({Kind::Changed, d});
        }
        l.members.forEach([&](const QString& id, qint64) {
            if (!seen.contains(id)) changes.append({Kind::Removed, {id, {}, 0}});
        });
    } else {
        for (const DocumentData& d : std::as_const(step->present))
            changes.append({l.members.contains(d.id) ? Kind::Changed : Kind::Added, d});
        for (const QString& id : std::as_const(step->absent))
            if (l.members.contains(id)) changes.append({Kind::Removed, {id, {}, 0}});
    }
    for (const DocumentChange& c : std::as_const(changes)) {
        if (c.kind == Kind::Removed)
            l.members.remove(c.document.id);
        else
            l.members.insert(c.document.id, c.document.updateTime);
    }
    if (!changes.isEmpty()) deliver(l, std::move(changes));
}

void LocalListeners::tellTrouble(Listener& l, const StoreError& reason) {
    if (l.trouble) return;  // told already; Connected comes once it is over
    l.trouble = reason;
    tellStatus(l, {ListenStatus::State::Retrying, reason});
}

void LocalListeners::deliver(Listener& l, QList<DocumentChange> changes) {
    m_post([shared = l.shared, changes = std::move(changes)]() mutable {
        if (!shared->cancelled && shared->callbacks.changes)
            shared->callbacks.changes(std::move(changes));
        else
            core::releaseOnWorker(std::move(changes));
    });
}

void LocalListeners::tellStatus(Listener& l, ListenStatus status) {
    m_post([shared = l.shared, status = std::move(status)] {
        if (!shared->cancelled && shared->callbacks.status) shared->callbacks.status(status);
    });
}

}  // namespace korvane::store::local
