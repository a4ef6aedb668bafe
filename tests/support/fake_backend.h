#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QMap>
#include <functional>
#include <memory>
#include <optional>

#include "store/backend.h"

namespace korvane::testing {

// An in-memory store double: same ordering and equality rules as the real
// backends, results delivered later on the UI thread, with failure injection
// and hand-held completion for tests of overlapping calls. Its live queries
// follow every change of its data, its own writes and those made "elsewhere"
// alike, and their link to the store can be broken and mended at will.
class FakeBackend : public store::Backend, public std::enable_shared_from_this<FakeBackend> {
public:
    enum class Op { OrderedRead, EqualityRead, Add, Update, Remove, Get, Listen };

    // A double that ends on this thread, as the real backends do, wherever
    // its last owner lets go of it: its held calls' promises finish there.
    static std::shared_ptr<FakeBackend> make();

    FakeBackend();
    ~FakeBackend() override;
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    QFuture<store::StoreResult<QList<store::DocumentData>>> orderedRead(
        const QString& collection, const QString& field) override;
    QFuture<store::StoreResult<QList<store::DocumentData>>> equalityRead(
        const QString& collection, const QString& field, const store::Value& value) override;
    QFuture<store::StoreResult<store::DocumentData>> create(const QString& collection,
                                                            const QString& id,
                                                            const store::Fields& fields) override;
    // Keeps no update times, so `unchangedSince` is not checked.
    QFuture<store::StoreResult<void>> update(const QString& collection, const QString& id,
                                             const store::Fields& fields,
                                             qint64 unchangedSince = 0) override;
    QFuture<store::StoreResult<void>> remove(const QString& collection, const QString& id) override;
    // Reads by id: fails with Op::Get's failure.
    QFuture<store::StoreResult<QList<store::DocumentData>>> get(const QString& collection,
                                                                const QStringList& ids) override;
    store::Listening listen(const QString& collection, const QString& field,
                            store::ListenCallbacks callbacks) override;

    // Counts and sums over the documents held; fails on a collection given
    // a failure with setAggregateFailure (until cleared with nullopt).
    QFuture<store::StoreResult<store::AggregateResult>> aggregate(
        const QString& collection, const store::AggregateQuery& query) override;
    void setAggregateFailure(const QString& collection, std::optional<store::StoreError> error);
    int aggregateCount() const { return m_aggregates; }

    // Every later call of `op` fails with this error (until cleared with nullopt).
    void setFailure(Op op, std::optional<store::StoreError> error);
    // While held, completions wait until release() / releaseAt(); the work
    // itself (the read or write) happens when the completion is released.
    void setHeld(bool held) { m_held = held; }
    qsizetype pendingCount() const { return m_pending.size(); }
    void releaseAt(qsizetype index);  // completes one pending call out of order
    void releaseAll();
    // Does the held call's work (a write lands) but answers with `reported`
    // instead, like a store whose answer came after the caller's deadline.
    void releaseAtFailing(qsizetype index, const store::StoreError& reported);

    // Direct access for arranging and checking data. Every change is told to
    // the live queries, as a write by another program would be.
    QString put(const QString& collection, const store::Fields& fields);  // returns the new id
    // Stores the document whole under `id`, replacing any.
    void putAt(const QString& collection, const QString& id, const store::Fields& fields);
    void erase(const QString& collection, const QString& id);

    // The link of every live query, now and for those started later. Retrying
    // or Failed stops their changes (Failed for good); Connected, after
    // Retrying, tells them so and then what changed meanwhile, or the first
    // set to those that had none yet.
    void setListenStatus(const store::ListenStatus& status);
    // While held, the live queries' deliveries (sets, changes, states) wait
    // until releaseListens(), in order.
    void holdListens(bool held) { m_listensHeld = held; }
    void releaseListens();
    // Live queries not let go of yet.
    qsizetype listenerCount() const;
    QList<store::DocumentData> documents(const QString& collection) const;  // by id
    int callCount(Op op) const { return m_calls.value(op); }

    // Completes every call still held by a live double and counts them, plus
    // those dropped by doubles destroyed while holding calls. A held call's
    // continuation keeps its store alive, so one left held is a leak.
    static qsizetype releaseLeftHeld();

private:
    struct Listener;
    class Handle;
    void schedule(std::function<void()> work);
    // Tells the live queries of `collection` what changed in it.
    void announce(const QString& collection);
    void deliver(const std::shared_ptr<Listener>& listener, std::function<void()> call);
    void sendSnapshot(const std::shared_ptr<Listener>& listener);
    void sendChanges(const std::shared_ptr<Listener>& listener);
    QList<store::DocumentData> ordered(const QString& collection, const QString& field) const;

    QMap<QString, QMap<QString, store::Fields>> m_data;  // collection -> id -> fields
    QMap<Op, store::StoreError> m_failures;
    QMap<Op, int> m_calls;
    bool m_held = false;
    QList<std::function<void()>> m_pending;
    std::optional<store::StoreError> m_reportInstead;      // set during releaseAtFailing()
    QMap<QString, store::StoreError> m_aggregateFailures;  // by collection
    int m_aggregates = 0;
    QList<std::weak_ptr<Listener>> m_listeners;
    store::ListenStatus m_link;
    bool m_listensHeld = false;
    QList<std::function<void()>> m_listenPending;
};

// Fails the test that ends with calls still held by a store double, releases
// them and delivers every queued completion, so the next test (or the exit of
// a one-test process) starts clean. The test main installs it.
class HeldCallsCheck : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override;
};

}  // namespace korvane::testing
