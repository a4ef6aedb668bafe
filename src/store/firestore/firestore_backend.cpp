#include "store/firestore/firestore_backend.h"

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

#include <QCoreApplication>
#include <QFile>
#include <QPromise>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>

#include "core/owner_thread.h"
#include "core/release_on_worker.h"
#include "firestore_subset.grpc.pb.h"
#include "store/firestore/firestore_channel.h"
#include "store/firestore/firestore_codec.h"
#include "store/firestore/run_query_stream.h"

namespace korvane::store {

namespace {

using namespace korvane::store::firestore;

constexpr int kDefaultDeadlineMs = 30000;

std::string toStd(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

StoreError fromStatus(const grpc::Status& status) {
    return {static_cast<StatusCode>(status.error_code()),
            QString::fromStdString(status.error_message())};
}

// Statuses after which the connection itself is suspect.
bool isTransportFailure(grpc::StatusCode code) {
    switch (code) {
        case grpc::StatusCode::UNKNOWN:
        case grpc::StatusCode::UNIMPLEMENTED:
        case grpc::StatusCode::INTERNAL:
        case grpc::StatusCode::UNAVAILABLE:
        case grpc::StatusCode::DATA_LOSS:
        case grpc::StatusCode::UNAUTHENTICATED:
            return true;
        default:
            return false;
    }
}

using Stub = v1::Firestore::Stub;

// One channel and what calls on it need: the generated stub for Commit, and
// a stub of bytes for RunQuery, whose responses our own decoder reads.
struct Connection {
    explicit Connection(std::shared_ptr<grpc::Channel> opened)
        : channel(std::move(opened)), stub(channel), bytes(channel) {}

    const std::shared_ptr<grpc::Channel> channel;
    Stub stub;
    grpc::GenericStub bytes;
};

// The gRPC side shared by the backend and its calls in flight. A call keeps
// the connection (its channel) it started on until its completion has been
// handed to the owner thread; nothing here is released on a gRPC thread.
class Client {
public:
    Client(FirestoreChannel channel, std::string database, std::chrono::milliseconds deadline)
        : m_channel(std::move(channel)),
          m_database(std::move(database)),
          m_documents(m_database + "/documents"),
          m_deadline(deadline),
          m_owner(new QObject, [](QObject* o) { o->deleteLater(); }),
          m_connection(connect()) {}

    const std::string& database() const { return m_database; }
    const std::string& documents() const { return m_documents; }

    std::shared_ptr<Connection> connection() {
        std::lock_guard lock(m_mutex);
        return m_connection;
    }

    std::chrono::milliseconds deadline() const { return m_deadline; }

    // `limit`: the whole call's time; the per-call deadline when not given.
    void prepare(grpc::ClientContext& context,
                 std::optional<std::chrono::milliseconds> limit = std::nullopt) const {
        context.set_deadline(std::chrono::system_clock::now() + limit.value_or(m_deadline));
        // Routes the call to the database's region on the real service.
        context.AddMetadata("google-cloud-resource-prefix", m_database);
    }

    // Runs `work` on the thread that opened the backend.
    template <typename F>
    void deliver(F work) {
        QMetaObject::invokeMethod(m_owner.get(), std::move(work), Qt::QueuedConnection);
    }

    // A fresh channel after a transport failure; a channel that shared the old
    // subchannels would also inherit their reconnect back-off. Only the first
    // of several calls failing on the same connection replaces it.
    void renewAfter(const grpc::Status& status, const std::shared_ptr<Connection>& failed) {
        if (!isTransportFailure(status.error_code())) return;
        std::lock_guard lock(m_mutex);
        if (m_connection == failed) m_connection = connect();
    }

private:
    std::shared_ptr<Connection> connect() const {
        return std::make_shared<Connection>(m_channel.open());
    }

    const FirestoreChannel m_channel;
    const std::string m_database;
    const std::string m_documents;
    const std::chrono::milliseconds m_deadline;
    const std::shared_ptr<QObject> m_owner;
    std::mutex m_mutex;
    std::shared_ptr<Connection> m_connection;
};

// The user reads a short text of the status; the service's whole answer goes
// here, one line per failed call, never with the request's field values.
void reportFailure(const char* operation, const QString& collection, const grpc::Status& status) {
    QString message = QString::fromStdString(status.error_message());
    message.replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::fprintf(stderr, "Firestore %s failed: collection=%s status=%s message=%s\n", operation,
                 collection.toUtf8().constData(),
                 statusName(static_cast<StatusCode>(status.error_code())).toUtf8().constData(),
                 message.toUtf8().constData());
    std::fflush(stderr);
}

// One Commit of a single write; completes with `onSuccess()`'s result.
template <typename T>
struct CommitCall {
    std::shared_ptr<Client> client;
    std::shared_ptr<Connection> connection;
    grpc::ClientContext context;
    v1::CommitRequest request;
    v1::CommitResponse response;
    const char* operation = "";
    QString collection;
    QPromise<StoreResult<T>> promise;
    std::function<StoreResult<T>()> onSuccess;
};

template <typename T>
QFuture<StoreResult<T>> commit(std::shared_ptr<CommitCall<T>> call) {
    auto& client = *call->client;
    call->connection = client.connection();
    call->request.set_database(client.database());
    client.prepare(call->context);
    call->promise.start();
    auto future = call->promise.future();
    auto* raw = call.get();
    raw->connection->stub.async()->Commit(
        &raw->context, &raw->request, &raw->response,
        [call = std::move(call)](grpc::Status status) mutable {
            auto done = std::move(call);
            auto* client = done->client.get();
            client->deliver([done = std::move(done), status] {
                if (status.ok()) {
                    done->promise.addResult(done->onSuccess());
                } else {
                    reportFailure(done->operation, done->collection, status);
                    done->client->renewAfter(status, done->connection);
                    done->promise.addResult(std::unexpected(fromStatus(status)));
                }
                done->promise.finish();
            });
        });
    return future;
}

// A large collection on a slow link streams for longer than one call's
// deadline, so a read gets this many deadlines in all, and fails early only
// when the stream stops moving for one deadline.
constexpr int kReadDeadlines = 20;

// One RunQuery: documents are decoded on the gRPC thread as they arrive, and
// the list is handed to the owner thread when the stream ends. A stub of
// bytes calls methods as streams both ways; one request and the end of the
// client's side make it the server stream the service expects.
class QueryReader : public grpc::ClientBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer> {
public:
    using Finish = std::function<StoreResult<QList<DocumentData>>(QList<DocumentData>)>;

    static QFuture<StoreResult<QList<DocumentData>>> run(std::shared_ptr<Client> client,
                                                         v1::RunQueryRequest request,
                                                         Finish finish) {
        auto reader = std::shared_ptr<QueryReader>(new QueryReader);
        reader->m_client = std::move(client);
        reader->m_connection = reader->m_client->connection();
        reader->m_request = std::move(request);
        reader->m_request.set_parent(reader->m_client->documents());
        reader->m_finish = std::move(finish);
        std::string bytes;
        if (!reader->m_request.SerializeToString(&bytes))
            return QtFuture::makeReadyFuture(StoreResult<QList<DocumentData>>(
                storeError(StatusCode::Internal, QStringLiteral("the read could not be encoded"))));
        const grpc::Slice slice(bytes);
        reader->m_sent = grpc::ByteBuffer(&slice, 1);
        const auto idle = reader->m_client->deadline();
        reader->m_client->prepare(reader->m_context, idle * kReadDeadlines);
        reader->watchForSilence(idle);
        reader->m_promise.start();
        auto future = reader->m_promise.future();
        auto* raw = reader.get();
        raw->m_self = std::move(reader);
        // The request goes out with the call's headers, as a server-streaming
        // call sends it.
        raw->m_context.set_initial_metadata_corked(true);
        raw->m_connection->bytes.PrepareBidiStreamingCall(&raw->m_context, runQueryMethod(),
                                                          grpc::StubOptions(), raw);
        raw->StartWriteLast(&raw->m_sent, grpc::WriteOptions());
        raw->StartRead(&raw->m_received);
        raw->StartCall();
        return future;
    }

    void OnReadDone(bool ok) override {
        if (!ok) return;  // the stream ended; OnDone follows
        m_lastReceived = nowMs();
        if (m_promise.isCanceled()) {
            // Nobody waits for this read any more: stop the stream and its billing.
            m_context.TryCancel();
            return;
        }
        readRunQueryMessage(m_received, m_response);
        auto& decoded = m_response.decoded;
        if (!decoded) {
            m_decodeError = std::move(decoded.error());
            m_context.TryCancel();
            return;
        }
        if (*decoded) m_documents.append(std::move(**decoded));
        StartRead(&m_received);
    }

    void OnDone(const grpc::Status& status) override {
        auto self = std::move(m_self);
        // Ordering and checking the documents is done here, on the gRPC thread,
        // not on the thread the result goes to.
        if (!m_decodeError && status.ok() && !m_promise.isCanceled())
            m_result = m_finish(std::move(m_documents));
        auto* client = self->m_client.get();
        client->deliver([self = std::move(self), status]() mutable {
            self->m_silence.reset();
            if (self->m_promise.isCanceled()) {
                // A cancelled read reports nothing; its documents are freed
                // with the reader, which is dropped on a worker.
                self->m_promise.finish();
                core::releaseOnWorker(std::move(self));
                return;
            }
            StoreResult<QList<DocumentData>> result;
            if (self->m_decodeError) {
                result = std::unexpected(*self->m_decodeError);
            } else if (!status.ok() && self->m_fellSilent) {
                result = storeError(StatusCode::DeadlineExceeded,
                                    QStringLiteral("the store sent nothing for %1 ms")
                                        .arg(self->m_client->deadline().count()));
            } else if (!status.ok()) {
                const auto& query = self->m_request.structured_query();
                reportFailure("read",
                              query.from_size() > 0
                                  ? QString::fromStdString(query.from(0).collection_id())
                                  : QString(),
                              status);
                self->m_client->renewAfter(status, self->m_connection);
                result = std::unexpected(fromStatus(status));
            } else {
                result = std::move(self->m_result);
            }
            self->m_promise.addResult(std::move(result));
            self->m_promise.finish();
        });
    }

private:
    QueryReader() = default;

    static const std::string& runQueryMethod() {
        static const std::string method(kRunQueryMethod);
        return method;
    }

    static qint64 nowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Runs on the owner thread: cancels the call once nothing has arrived
    // for `idle`. The timer goes with the reader, on the owner thread.
    void watchForSilence(std::chrono::milliseconds idle) {
        m_lastReceived = nowMs();
        m_silence = std::make_unique<QTimer>();
        m_silence->setSingleShot(true);
        QObject::connect(m_silence.get(), &QTimer::timeout, m_silence.get(), [this, idle] {
            const qint64 quiet = nowMs() - m_lastReceived;
            if (quiet < idle.count()) {
                m_silence->start(int(idle.count() - quiet));
                return;
            }
            m_fellSilent = true;
            m_context.TryCancel();
        });
        m_silence->start(int(idle.count()));
    }

    std::shared_ptr<QueryReader> m_self;  // alive until OnDone
    std::shared_ptr<Client> m_client;
    std::shared_ptr<Connection> m_connection;
    grpc::ClientContext m_context;
    v1::RunQueryRequest m_request;
    grpc::ByteBuffer m_sent;      // m_request's bytes
    grpc::ByteBuffer m_received;  // the last response's bytes, until decoded
    RunQueryMessage m_response;
    Finish m_finish;
    QList<DocumentData> m_documents;
    StoreResult<QList<DocumentData>> m_result;
    std::optional<StoreError> m_decodeError;
    QPromise<StoreResult<QList<DocumentData>>> m_promise;
    std::atomic<qint64> m_lastReceived{0};  // steady ms of the last message
    std::atomic<bool> m_fellSilent{false};
    std::unique_ptr<QTimer> m_silence;  // owner thread only
};

class FirestoreBackend final : public Backend {
public:
    explicit FirestoreBackend(std::shared_ptr<Client> client) : m_client(std::move(client)) {}

    QFuture<StoreResult<QList<DocumentData>>> orderedRead(const QString& collection,
                                                          const QString& field) override {
        v1::RunQueryRequest request;
        auto* query = request.mutable_structured_query();
        query->add_from()->set_collection_id(toStd(collection));
        auto* order = query->add_order_by();
        order->mutable_field()->set_field_path(fieldPath(field));
        order->set_direction(v1::StructuredQuery::ASCENDING);
        return QueryReader::run(m_client, std::move(request),
                                [field](QList<DocumentData> documents) {
                                    orderByField(documents, field);
                                    return StoreResult<QList<DocumentData>>(std::move(documents));
                                });
    }

    QFuture<StoreResult<QList<DocumentData>>> equalityRead(const QString& collection,
                                                           const QString& field,
                                                           const Value& value) override {
        v1::RunQueryRequest request;
        auto* query = request.mutable_structured_query();
        query->add_from()->set_collection_id(toStd(collection));
        auto* where = query->mutable_where();
        // The service takes null and NaN only through their own unary tests.
        const bool isNaN = value.kind() == Value::Kind::Double && std::isnan(value.toDouble());
        if (value.isNull() || isNaN) {
            auto* unary = where->mutable_unary_filter();
            unary->mutable_field()->set_field_path(fieldPath(field));
            unary->set_op(isNaN ? v1::StructuredQuery::UnaryFilter::IS_NAN
                                : v1::StructuredQuery::UnaryFilter::IS_NULL);
        } else {
            auto* filter = where->mutable_field_filter();
            filter->mutable_field()->set_field_path(fieldPath(field));
            filter->set_op(v1::StructuredQuery::FieldFilter::EQUAL);
            encodeValue(value, filter->mutable_value());
        }
        return QueryReader::run(m_client, std::move(request),
                                [field, value](QList<DocumentData> documents) {
                                    // Exact equality whatever filter the server applied (or
                                    // ignored).
                                    documents.removeIf([&](const DocumentData& d) {
                                        const auto it = d.fields.constFind(field);
                                        return it == d.fields.constEnd() || !(*it == value);
                                    });
                                    return StoreResult<QList<DocumentData>>(std::move(documents));
                                });
    }

    QFuture<StoreResult<DocumentData>> create(const QString& collection, const QString& id,
                                              const Fields& fields) override {
        auto call = std::make_shared<CommitCall<DocumentData>>();
        call->client = m_client;
        call->operation = "add";
        call->collection = collection;
        auto* write = call->request.add_writes();
        write->mutable_update()->set_name(documentName(collection, id));
        encodeFields(fields, write->mutable_update()->mutable_fields());
        write->mutable_current_document()->set_exists(false);
        call->onSuccess = [id, fields] {
            return StoreResult<DocumentData>(DocumentData{id, fields});
        };
        return commit(std::move(call));
    }

    QFuture<StoreResult<void>> update(const QString& collection, const QString& id,
                                      const Fields& fields) override {
        auto call = std::make_shared<CommitCall<void>>();
        call->client = m_client;
        call->operation = "update";
        call->collection = collection;
        auto* write = call->request.add_writes();
        write->mutable_update()->set_name(documentName(collection, id));
        encodeFields(fields, write->mutable_update()->mutable_fields());
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            write->mutable_update_mask()->add_field_paths(fieldPath(it.key()));
        write->mutable_current_document()->set_exists(true);
        call->onSuccess = [] { return StoreResult<void>(); };
        return commit(std::move(call));
    }

    // Not yet served by this backend: the query stops at once.
    Listening listen(const QString&, const QString&, ListenCallbacks callbacks) override {
        return unservedListen(std::move(callbacks));
    }
    QFuture<StoreResult<void>> remove(const QString& collection, const QString& id) override {
        auto call = std::make_shared<CommitCall<void>>();
        call->client = m_client;
        call->operation = "delete";
        call->collection = collection;
        call->request.add_writes()->set_delete_(documentName(collection, id));
        call->onSuccess = [] { return StoreResult<void>(); };
        return commit(std::move(call));
    }

private:
    std::string documentName(const QString& collection, const QString& id) const {
        return m_client->documents() + '/' + toStd(collection) + '/' + toStd(id);
    }

    std::shared_ptr<Client> m_client;
};

}  // namespace

StoreResult<std::shared_ptr<Backend>> openFirestoreBackend(const StoreSettings& settings,
                                                           const ServiceEndpoint& endpoint) {
    auto channel = firestoreChannel(settings, endpoint);
    if (!channel) return std::unexpected(channel.error());
    const int deadlineMs = settings.deadlineMs > 0 ? settings.deadlineMs : kDefaultDeadlineMs;
    auto client = std::make_shared<Client>(
        std::move(*channel), "projects/" + toStd(settings.projectId) + "/databases/(default)",
        std::chrono::milliseconds(deadlineMs));
    // Ends where its completions are delivered, whoever lets go of it last.
    return std::shared_ptr<Backend>(
        core::ownedByThisThread(std::make_unique<FirestoreBackend>(std::move(client))));
}

}  // namespace korvane::store
