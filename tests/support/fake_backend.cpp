#include "support/fake_backend.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

#include "core/owner_thread.h"

namespace korvane::testing {

using namespace korvane::store;

namespace {

// The live doubles, and the held calls dropped by doubles destroyed since the
// last check. Tests run on one thread, but a double may end on a worker: the
// store's continuations and a read's documents hold it too.
std::mutex doublesMutex;
std::set<FakeBackend*>& liveDoubles() {
    static std::set<FakeBackend*> doubles;
    return doubles;
}
// Guarded by doublesMutex, like the set above.
qsizetype droppedHeld = 0;

template <typename T>
QFuture<T> later(std::function<T()> compute,
                 const std::function<void(std::function<void()>)>& schedule,
                 const std::optional<StoreError>* reportInstead) {
    // Shared because std::function needs a copyable callable and QPromise can only be moved.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    auto future = promise->future();
    schedule([promise, compute, reportInstead] {
        T result = compute();
        // reportInstead is a pointer so that it is read now, not when the call was made. compute()
        // has already run, so a write has landed even though the caller is told of an error.
        if (*reportInstead) result = std::unexpected(**reportInstead);
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}
}  // namespace

std::shared_ptr<FakeBackend> FakeBackend::make() {
    return core::ownedByThisThread(std::make_unique<FakeBackend>());
}

FakeBackend::FakeBackend() {
    std::lock_guard lock(doublesMutex);
    liveDoubles().insert(this);
}

// Only the count is taken under the lock. The held functions are destroyed with the members, after
// the lock is let go, and their unfinished promises then cancel their futures.
FakeBackend::~FakeBackend() {
    std::lock_guard lock(doublesMutex);
    liveDoubles().erase(this);
    droppedHeld += m_pending.size();
}

// The result adds up three groups: calls dropped before this check, calls released by the loop,
// and calls dropped by doubles that ended during the loop. With 1, 2 and 0 of them it returns 3.
// No lock is held while work runs, since a continuation may destroy a double and the destructor
// takes the same mutex.
qsizetype FakeBackend::releaseLeftHeld() {
    const auto takeDropped = [] {
        std::lock_guard lock(doublesMutex);
        return std::exchange(droppedHeld, 0);
    };
    qsizetype released = takeDropped();
    std::set<FakeBackend*> doubles;
    {
        std::lock_guard lock(doublesMutex);
        // A copy, because releasing calls can add or remove doubles while the loop is running.
        doubles = liveDoubles();
    }
    for (FakeBackend* backend : doubles) {
        // A release may free the last owner of a double (or of another one),
        // and a worker may be ending one: only a double still owned is used.
        std::shared_ptr<FakeBackend> keep;
        {
            std::lock_guard lock(doublesMutex);
            // The destructor must take this mutex to leave the set, so a pointer still found there
            // can be used under the lock. lock() gives null if the last owner has already gone, or
            // if the double was never held by a shared_ptr.
            if (liveDoubles().contains(backend)) keep = backend->weak_from_this().lock();
        }
        if (!keep || keep->m_pending.isEmpty()) continue;
        released += keep->m_pending.size();
        // Cleared first, so a follow-up call made by a continuation goes to the event loop instead
        // of back into the list being emptied.
        keep->m_held = false;
        keep->releaseAll();
    }
    return released + takeDropped();
}

void HeldCallsCheck::OnTestEnd(const ::testing::TestInfo&) {
    // Still inside the test's result here, so the failure is the test's own.
    if (const qsizetype left = FakeBackend::releaseLeftHeld())
        ADD_FAILURE() << "the test ended with " << left
                      << " store call(s) still held; release them before it ends";
    // Completions still queued run now, while the application lives: dropped
    // with it at exit, their promises would cancel into a dead context.
    QCoreApplication::sendPostedEvents();
}

void FakeBackend::schedule(std::function<void()> work) {
    if (m_held) {
        m_pending.append(std::move(work));
        return;
    }
    // Even a zero timer waits for the event loop, so the caller has its future before the work can
    // run.
    QTimer::singleShot(0, qApp, std::move(work));
}

// The index must be within the current list and shifts with each release: after releasing 0, the
// former 1 is the new 0. The entry is taken out before it runs, because its continuations may
// change the list.
void FakeBackend::releaseAt(qsizetype index) {
    auto work = m_pending.takeAt(index);
    work();
}

void FakeBackend::releaseAtFailing(qsizetype index, const StoreError& reported) {
    m_reportInstead = reported;
    releaseAt(index);
    m_reportInstead.reset();
}

void FakeBackend::releaseAll() {
    while (!m_pending.isEmpty()) releaseAt(0);
}

// Affects only calls made afterwards; those already scheduled or held keep the failure they
// copied.
void FakeBackend::setFailure(Op op, std::optional<StoreError> error) {
    if (error)
        m_failures.insert(op, *error);
    else
        m_failures.remove(op);
}

QString FakeBackend::put(const QString& collection, const Fields& fields) {
    const QString id = core::newDocumentId();
    putAt(collection, id, fields);
    return id;
}

void FakeBackend::putAt(const QString& collection, const QString& id, const Fields& fields) {
    m_data[collection].insert(id, fields);
    announce(collection);
}

void FakeBackend::erase(const QString& collection, const QString& id) {
    m_data[collection].remove(id);
    announce(collection);
}

// One live query: what it was last told, so that a change of the data is
// told as the difference.
struct FakeBackend::Listener {
    QString collection;
    QString field;
    ListenCallbacks callbacks;
    bool alive = true;         // its handle is held
    bool hasSnapshot = false;  // the first set was sent
    bool connected = true;
    bool failed = false;
    QMap<QString, Fields> told;  // id -> fields, as last sent
};

class FakeBackend::Handle final : public ListenHandle {
public:
    explicit Handle(std::shared_ptr<Listener> listener) : m_listener(std::move(listener)) {}
    ~Handle() override { m_listener->alive = false; }

private:
    std::shared_ptr<Listener> m_listener;
};

Listening FakeBackend::listen(const QString& collection, const QString& field,
                              ListenCallbacks callbacks) {
    ++m_calls[Op::Listen];
    auto listener = std::make_shared<Listener>();
    listener->collection = collection;
    listener->field = field;
    listener->callbacks = std::move(callbacks);
    m_listeners.append(listener);
    if (m_link.state == ListenStatus::State::Connected) {
        sendSnapshot(listener);
    } else {
        listener->connected = false;
        listener->failed = m_link.state == ListenStatus::State::Failed;
        deliver(listener, [listener, status = m_link] {
            if (listener->callbacks.status) listener->callbacks.status(status);
        });
    }
    return std::make_unique<Handle>(listener);
}

qsizetype FakeBackend::listenerCount() const {
    return std::count_if(m_listeners.begin(), m_listeners.end(), [](const auto& weak) {
        const auto listener = weak.lock();
        return listener && listener->alive;
    });
}

void FakeBackend::setListenStatus(const ListenStatus& status) {
    m_link = status;
    for (const auto& weak : m_listeners) {
        const auto listener = weak.lock();
        if (!listener || !listener->alive || listener->failed) continue;
        if (status.state != ListenStatus::State::Connected) {
            listener->connected = false;
            listener->failed = status.state == ListenStatus::State::Failed;
            deliver(listener, [listener, status] {
                if (listener->callbacks.status) listener->callbacks.status(status);
            });
            continue;
        }
        if (listener->connected) continue;
        listener->connected = true;
        if (!listener->hasSnapshot) {
            sendSnapshot(listener);
            continue;
        }
        deliver(listener, [listener, status] {
            if (listener->callbacks.status) listener->callbacks.status(status);
        });
        sendChanges(listener);
    }
}

void FakeBackend::releaseListens() {
    while (!m_listenPending.isEmpty()) m_listenPending.takeFirst()();
}

void FakeBackend::announce(const QString& collection) {
    m_listeners.removeIf([](const auto& weak) {
        const auto listener = weak.lock();
        return !listener || !listener->alive;
    });
    for (const auto& weak : m_listeners) {
        const auto listener = weak.lock();
        if (listener && listener->collection == collection && listener->hasSnapshot &&
            listener->connected)
            sendChanges(listener);
    }
}

void FakeBackend::deliver(const std::shared_ptr<Listener>& listener, std::function<void()> call) {
    auto guarded = [listener, call = std::move(call)] {
        if (listener->alive) call();
    };
    if (m_listensHeld) {
        m_listenPending.append(std::move(guarded));
        return;
    }
    QTimer::singleShot(0, qApp, std::move(guarded));
}

void FakeBackend::sendSnapshot(const std::shared_ptr<Listener>& listener) {
    auto documents = ordered(listener->collection, listener->field);
    listener->hasSnapshot = true;
    listener->told.clear();
    for (const auto& document : documents) listener->told.insert(document.id, document.fields);
    deliver(listener, [listener, documents = std::move(documents)] {
        if (listener->callbacks.snapshot) listener->callbacks.snapshot(documents);
    });
}

void FakeBackend::sendChanges(const std::shared_ptr<Listener>& listener) {
    QMap<QString, Fields> now;
    for (const auto& document : ordered(listener->collection, listener->field))
        now.insert(document.id, document.fields);
    QList<DocumentChange> changes;
    for (auto it = listener->told.cbegin(); it != listener->told.cend(); ++it)
        if (!now.contains(it.key()))
            changes.append({DocumentChange::Kind::Removed, DocumentData{it.key(), {}}});
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto told = listener->told.constFind(it.key());
        if (told == listener->told.cend())
            changes.append({DocumentChange::Kind::Added, DocumentData{it.key(), it.value()}});
        else if (!(*told == it.value()))
            changes.append({DocumentChange::Kind::Changed, DocumentData{it.key(), it.value()}});
    }
    listener->told = std::move(now);
    if (changes.isEmpty()) return;
    deliver(listener, [listener, changes = std::move(changes)] {
        if (listener->callbacks.changes) listener->callbacks.changes(changes);
    });
}

QList<DocumentData> FakeBackend::ordered(const QString& collection, const QString& field) const {
    QList<DocumentData> docs;
    for (const auto& d : documents(collection))
        if (d.fields.contains(field)) docs.append(d);
    std::stable_sort(docs.begin(), docs.end(), [&](const auto& a, const auto& b) {
        const auto c = compareValues(a.fields.value(field), b.fields.value(field));
        return c != 0 ? c < 0 : a.id < b.id;
    });
    return docs;
}

// QMap iterates in key order, so the ids ascend. An unknown collection gives an empty list and is
// not created.
QList<DocumentData> FakeBackend::documents(const QString& collection) const {
    QList<DocumentData> out;
    const auto docs = m_data.value(collection);
    for (auto it = docs.cbegin(); it != docs.cend(); ++it) out.append({it.key(), it.value()});
    return out;
}

QFuture<StoreResult<QList<DocumentData>>> FakeBackend::orderedRead(const QString& collection,
                                                                   const QString& field) {
    ++m_calls[Op::OrderedRead];
    const auto failure = m_failures.value(Op::OrderedRead, StoreError{StatusCode::Ok, {}});
    return later<StoreResult<QList<DocumentData>>>(
        [this, collection, field, failure]() -> StoreResult<QList<DocumentData>> {
            if (failure.code != StatusCode::Ok) return std::unexpected(failure);
            return ordered(collection, field);
        },
        [this](auto w) { schedule(std::move(w)); }, &m_reportInstead);
}

QFuture<StoreResult<QList<DocumentData>>> FakeBackend::equalityRead(const QString& collection,
                                                                    const QString& field,
                                                                    const Value& value) {
    ++m_calls[Op::EqualityRead];
    const auto failure = m_failures.value(Op::EqualityRead, StoreError{StatusCode::Ok, {}});
    return later<StoreResult<QList<DocumentData>>>(
        [this, collection, field, value, failure]() -> StoreResult<QList<DocumentData>> {
            if (failure.code != StatusCode::Ok) return std::unexpected(failure);
            QList<DocumentData> docs;
            for (const auto& d : documents(collection))
                if (d.fields.contains(field) && d.fields.value(field) == value) docs.append(d);
            return docs;
        },
        [this](auto w) { schedule(std::move(w)); }, &m_reportInstead);
}

QFuture<StoreResult<DocumentData>> FakeBackend::create(const QString& collection, const QString& id,
                                                       const Fields& fields) {
    ++m_calls[Op::Add];
    const auto failure = m_failures.value(Op::Add, StoreError{StatusCode::Ok, {}});
    return later<StoreResult<DocumentData>>(
        [this, collection, id, fields, failure]() -> StoreResult<DocumentData> {
            if (failure.code != StatusCode::Ok) return std::unexpected(failure);
            if (m_data[collection].contains(id))
                return storeError(StatusCode::AlreadyExists, QStringLiteral("document ") + id);
            m_data[collection].insert(id, fields);
            announce(collection);
            return DocumentData{id, fields};
        },
        [this](auto w) { schedule(std::move(w)); }, &m_reportInstead);
}

QFuture<StoreResult<void>> FakeBackend::update(const QString& collection, const QString& id,
                                               const Fields& fields, qint64) {
    ++m_calls[Op::Update];
    const auto failure = m_failures.value(Op::Update, StoreError{StatusCode::Ok, {}});
    return later<StoreResult<void>>(
        [this, collection, id, fields, failure]() -> StoreResult<void> {
            if (failure.code != StatusCode::Ok) return std::unexpected(failure);
            auto& docs = m_data[collection];
            if (!docs.contains(id))
                return storeError(StatusCode::NotFound, QStringLiteral("no document ") + id);
            for (auto it = fields.cbegin(); it != fields.cend(); ++it)
                docs[id].insert(it.key(), it.value());
            announce(collection);
            return {};
        },
        [this](auto w) { schedule(std::move(w)); }, &m_reportInstead);
}

QFuture<StoreResult<void>> FakeBackend::remove(const QString& collection, const QString& id) {
    ++m_calls[Op::Remove];
    const auto failure = m_failures.value(Op::Remove, StoreError{StatusCode::Ok, {}});
    return later<StoreResult<void>>(
        [this, collection, id, failure]() -> StoreResult<void> {
            if (failure.code != StatusCode::Ok) return std::unexpected(failure);
            // Only what exists is removed.
            if (!m_data[collection].remove(id))
                return storeError(StatusCode::NotFound, QStringLiteral("no document ") + id);
            announce(collection);
            return {};
        },
        [this](auto w) { schedule(std::move(w)); }, &m_reportInstead);
}

// Reads by id, for the writes that check what an unanswered create left.
QFuture<StoreResult<QList<DocumentData>>> FakeBackend::get(const QString& collection,
                                                           const QStringList& ids) {
    ++m_calls[Op::Get];
    const auto failure = m_failures.value(Op::Get, StoreError{StatusCode::Ok, {}});
    return later<StoreResult<QList<DocumentData>>>(
        [this, collection, ids, failure]() -> StoreResult<QList<DocumentData>> {
            if (failure.code != StatusCode::Ok) return std::unexpected(failure);
            QList<DocumentData> docs;
            const auto stored = m_data.value(collection);
            for (const QString& id : ids)
                if (stored.contains(id)) docs.append({id, stored.value(id)});
            return docs;
        },
        [this](auto w) { schedule(std::move(w)); }, &m_reportInstead);
}

QFuture<StoreResult<AggregateResult>> FakeBackend::aggregate(const QString& collection,
                                                             const AggregateQuery& query) {
    ++m_aggregates;
    const auto failure = m_aggregateFailures.value(collection, StoreError{StatusCode::Ok, {}});
    return later<StoreResult<AggregateResult>>(
        // The figures' screen may be gone, and the store with it, before the
        // answer comes: the call keeps the double.
        [this, self = shared_from_this(), collection, query,
         failure]() -> StoreResult<AggregateResult> {
            if (failure.code != StatusCode::Ok) return std::unexpected(failure);
            AggregateResult result;
            QList<NumberSum> sums(query.sums.size());
            for (const auto& d : documents(collection)) {
                if (query.where && !(d.fields.contains(query.where->field) &&
                                     d.fields.value(query.where->field) == query.where->value))
                    continue;
                ++result.count;
                for (qsizetype i = 0; i < sums.size(); ++i)
                    sums[i].add(d.fields.value(query.sums[i]));
            }
            for (const auto& sum : sums) result.sums.append(sum.total());
            return result;
        },
        [this](auto w) { schedule(std::move(w)); }, &m_reportInstead);
}

void FakeBackend::setAggregateFailure(const QString& collection, std::optional<StoreError> error) {
    if (error)
        m_aggregateFailures.insert(collection, *error);
    else
        m_aggregateFailures.remove(collection);
}

}  // namespace korvane::testing
