#include "store/firestore/listen_stream.h"

#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "core/release_on_worker.h"
#include "store/firestore/firestore_codec.h"
#include "store/firestore/listen_target.h"

namespace korvane::store::firestore {

namespace {

// One stream follows one target; its id is ours to choose.
constexpr qint32 kTargetId = 1;

class ListenCall;
class FirestoreListen;

// What the query's handle and its streams share. The target is used by one
// stream at a time, on gRPC threads; `handle` only on the owner thread.
struct ListenShared {
    ListenShared(std::shared_ptr<Client> c, QString coll, const QString& field)
        : client(std::move(c)), collection(std::move(coll)), target(field, kTargetId) {}

    const std::shared_ptr<Client> client;
    const QString collection;
    v1::ListenRequest request;  // without a resume token
    std::mutex mutex;
    ListenTarget target;         // under mutex
    ListenCall* call = nullptr;  // the stream in flight, under mutex
    std::atomic<bool> cancelled{false};
    // The owner told Retrying: the next consistent snapshot is told, changed
    // or not, so that Connected follows.
    std::atomic<bool> awaitingConnected{false};
    FirestoreListen* handle = nullptr;  // owner thread only
};

class FirestoreListen final : public ListenHandle {
public:
    FirestoreListen(std::shared_ptr<ListenShared> shared, ListenCallbacks callbacks)
        : m_shared(std::move(shared)), m_callbacks(std::move(callbacks)) {
        m_shared->handle = this;
    }
    ~FirestoreListen() override;

    void open();
    // Takes what it hands on out of `step`; the rest is let go of by the caller.
    void onStep(ListenStep& step, bool connected);
    // `consistent`: the stream reached a consistent snapshot before it ended.
    void onEnded(const grpc::Status& status, bool restart, bool consistent,
                 const std::shared_ptr<Connection>& connection);

private:
    // Calls `tell` unless this handle goes in the meantime; false when it went.
    template <typename F>
    bool told(F tell) {
        auto shared = m_shared;
        tell();
        const bool alive = shared->handle == this;
        core::releaseOnWorker(std::move(shared));
        return alive;
    }
    bool tellStatus(ListenStatus::State state, std::optional<StoreError> reason) {
        if (!m_callbacks.status) return true;
        return told([&] { m_callbacks.status(ListenStatus{state, std::move(reason)}); });
    }
    void fail(StoreError error) {
        m_failed = true;
        tellStatus(ListenStatus::State::Failed, std::move(error));
    }

    std::shared_ptr<ListenShared> m_shared;
    ListenCallbacks m_callbacks;
    QObject m_timers;  // the wait before the next attempt goes with the handle
    int m_attempts = 0;
    int m_restarts = 0;                    // streams we ended ourselves with no snapshot in between
    bool m_handedOn = false;               // the first snapshot went out
    std::optional<StatusCode> m_retrying;  // told Retrying, with this code
    bool m_failed = false;
};

// One Listen stream. It lives until its end has been handed to the owner
// thread, which lets go of it on a worker.
class ListenCall final : public grpc::ClientBidiReactor<v1::ListenRequest, v1::ListenResponse> {
public:
    static void start(const std::shared_ptr<ListenShared>& shared) {
        auto call = std::shared_ptr<ListenCall>(new ListenCall(shared));
        auto* raw = call.get();
        raw->m_self = std::move(call);
        raw->m_request = shared->request;
        {
            std::lock_guard lock(shared->mutex);
            const auto& token = shared->target.resumeToken();
            if (!token.empty()) raw->m_request.mutable_add_target()->set_resume_token(token);
            shared->call = raw;
        }
        // No deadline: the stream stays open for as long as the query runs.
        raw->m_context.AddMetadata("google-cloud-resource-prefix", shared->client->database());
        raw->m_connection->stub.async()->Listen(&raw->m_context, raw);
        raw->StartWrite(&raw->m_request);
        raw->StartRead(&raw->m_response);
        raw->StartCall();
    }

    void cancel() { m_context.TryCancel(); }

    void OnWriteDone(bool) override {}

    void OnReadDone(bool ok) override {
        if (!ok || m_shared->cancelled) return;  // OnDone follows
        ListenStep step;
        {
            std::lock_guard lock(m_shared->mutex);
            step = m_shared->target.take(m_response);
        }
        m_response.Clear();
        if (step.consistent) m_consistent = true;
        if (step.failure) m_failed = true;
        if (step.restart) m_restart = true;
        const bool connected = step.consistent && m_shared->awaitingConnected.exchange(false);
        if (step.delivers() || connected) {
            m_shared->client->deliver(
                [shared = m_shared, step = std::move(step), connected]() mutable {
                    if (auto* handle = shared->handle) handle->onStep(step, connected);
                    core::releaseOnWorker(std::move(step));
                    core::releaseOnWorker(std::move(shared));
                });
        }
        if (m_failed || m_restart) {
            m_context.TryCancel();
            return;
        }
        StartRead(&m_response);
    }

    void OnDone(const grpc::Status& status) override {
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->call == this) m_shared->call = nullptr;
        }
        auto self = std::move(m_self);
        m_shared->client->deliver([self = std::move(self), status]() mutable {
            auto shared = self->m_shared;
            if (auto* handle = shared->handle; handle && !self->m_failed)
                handle->onEnded(status, self->m_restart, self->m_consistent, self->m_connection);
            core::releaseOnWorker(std::move(self));
            core::releaseOnWorker(std::move(shared));
        });
    }

private:
    explicit ListenCall(std::shared_ptr<ListenShared> shared)
        : m_shared(std::move(shared)), m_connection(m_shared->client->connection()) {}

    std::shared_ptr<ListenCall> m_self;  // alive until OnDone
    const std::shared_ptr<ListenShared> m_shared;
    const std::shared_ptr<Connection> m_connection;
    grpc::ClientContext m_context;
    v1::ListenRequest m_request;
    v1::ListenResponse m_response;
    bool m_failed = false;      // the target failed; told already
    bool m_restart = false;     // ended by us, to follow the target anew
    bool m_consistent = false;  // reached a consistent snapshot
};

FirestoreListen::~FirestoreListen() {
    m_shared->handle = nullptr;
    m_shared->cancelled = true;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->call) m_shared->call->cancel();
    }
    core::releaseOnWorker(std::move(m_shared));
}

void FirestoreListen::open() {
    if (m_failed || m_shared->cancelled) return;
    ListenCall::start(m_shared);
}

void FirestoreListen::onStep(ListenStep& step, bool connected) {
    if (m_failed) return;
    if (step.failure) {
        reportFailure("listen", m_shared->collection,
                      grpc::Status(grpc::StatusCode(step.failure->code),
                                   step.failure->message.toStdString()));
        fail(std::move(*step.failure));
        return;
    }
    if (connected) {
        m_attempts = 0;
        m_retrying.reset();
        // Before the first snapshot, the snapshot itself says so.
        if (m_handedOn && !tellStatus(ListenStatus::State::Connected, std::nullopt)) return;
    }
    if (step.snapshot) {
        m_handedOn = true;
        if (m_callbacks.snapshot) told([&] { m_callbacks.snapshot(std::move(*step.snapshot)); });
    } else if (!step.changes.isEmpty() && m_callbacks.changes) {
        told([&] { m_callbacks.changes(std::move(step.changes)); });
    }
}

void FirestoreListen::onEnded(const grpc::Status& status, bool restart, bool consistent,
                              const std::shared_ptr<Connection>& connection) {
    if (m_failed) return;
    m_shared->client->renewAfter(status, connection);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->target.restart();
    }
    if (consistent) m_restarts = 0;
    if (restart) {
        // Ended by us to have the set anew: at once, unless the server keeps
        // disagreeing with itself, which must not become a loop of new queries.
        if (m_restarts++ == 0)
            open();
        else
            QTimer::singleShot(
                listenBackoff(m_restarts - 1, QRandomGenerator::global()->generateDouble()),
                &m_timers, [this] { open(); });
        return;
    }
    StoreError reason = status.ok() ? StoreError{StatusCode::Unavailable,
                                                 QStringLiteral("the store ended the live query")}
                                    : fromStatus(status);
    reportFailure("listen", m_shared->collection,
                  status.ok()
                      ? grpc::Status(grpc::StatusCode::UNAVAILABLE, reason.message.toStdString())
                      : status);
    if (!isRetryableListenCode(reason.code)) {
        fail(std::move(reason));
        return;
    }
    ++m_attempts;
    const auto wait = listenBackoff(m_attempts, QRandomGenerator::global()->generateDouble());
    QTimer::singleShot(wait, &m_timers, [this] { open(); });
    if (m_retrying != reason.code) {
        m_retrying = reason.code;
        m_shared->awaitingConnected = true;
        tellStatus(ListenStatus::State::Retrying, std::move(reason));
    }
}

}  // namespace

Listening listenToCollection(std::shared_ptr<Client> client, const QString& collection,
                             const QString& field, ListenCallbacks callbacks) {
    auto shared = std::make_shared<ListenShared>(std::move(client), collection, field);
    auto* target = shared->request.mutable_add_target();
    target->set_target_id(kTargetId);
    auto* query = target->mutable_query();
    query->set_parent(shared->client->documents());
    auto* structured = query->mutable_structured_query();
    structured->add_from()->set_collection_id(toStd(collection));
    auto* order = structured->add_order_by();
    order->mutable_field()->set_field_path(fieldPath(field));
    order->set_direction(v1::StructuredQuery::ASCENDING);
    shared->request.set_database(shared->client->database());
    auto handle = std::make_unique<FirestoreListen>(std::move(shared), std::move(callbacks));
    handle->open();
    return handle;
}

}  // namespace korvane::store::firestore
