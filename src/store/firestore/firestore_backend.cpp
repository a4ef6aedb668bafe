#include "store/firestore/firestore_backend.h"

#include <grpcpp/grpcpp.h>

#include <QCoreApplication>
#include <QFile>
#include <QPromise>
#include <QStringList>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>

#include "core/release_on_worker.h"
#include "firestore_subset.grpc.pb.h"
#include "store/firestore/firestore_codec.h"

namespace korvane::store {

namespace {

using namespace korvane::store::firestore;

const char kServiceTarget[] = "firestore.googleapis.com:443";
constexpr int kDefaultDeadlineMs = 30000;

std::string toStd(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// Where the system keeps its trusted roots on the common Linux and BSD layouts;
// elsewhere gRPC's own default roots apply.
std::string systemRootCertificates() {
    static const char* const bundles[] = {"/etc/ssl/certs/ca-certificates.crt",
                                          "/etc/pki/tls/certs/ca-bundle.crt",
                                          "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"};
    for (const char* path : bundles) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray pem = f.readAll();
            if (!pem.isEmpty()) return std::string(pem.constData(), size_t(pem.size()));
        }
    }
    return {};
}

bool isLoopbackIpv4(const QString& host) {
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const auto& p : parts) {
        if (p.isEmpty() || p.size() > 3) return false;
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!ok || n < 0 || n > 255 || !p[0].isDigit()) return false;
    }
    return parts[0].toInt() == 127;
}

// The emulator's "host:port" when it names this machine; nothing otherwise.
std::optional<std::string> loopbackTarget(const QString& emulatorHost) {
    QString host, port;
    if (emulatorHost.startsWith(QLatin1Char('['))) {
        const auto close = emulatorHost.indexOf(QLatin1Char(']'));
        if (close < 0 || emulatorHost.mid(close + 1, 1) != QStringLiteral(":")) return std::nullopt;
        host = emulatorHost.mid(1, close - 1).toLower();
        port = emulatorHost.mid(close + 2);
        if (host != QStringLiteral("::1") && host != QStringLiteral("0:0:0:0:0:0:0:1"))
            return std::nullopt;
    } else {
        const auto colon = emulatorHost.lastIndexOf(QLatin1Char(':'));
        if (colon < 0) return std::nullopt;
        host = emulatorHost.left(colon);
        port = emulatorHost.mid(colon + 1);
        if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0 &&
            !isLoopbackIpv4(host))
            return std::nullopt;
    }
    bool ok = false;
    const int n = port.toInt(&ok);
    if (!ok || n < 1 || n > 65535 || !port[0].isDigit()) return std::nullopt;
    return toStd(emulatorHost);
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

// The gRPC side shared by the backend and its calls in flight. A call keeps
// the stub (and so the channel) it started on until its completion has been
// handed to the owner thread; nothing here is released on a gRPC thread.
class Client {
public:
    Client(std::string target, std::shared_ptr<grpc::ChannelCredentials> credentials,
           std::string database, std::chrono::milliseconds deadline)
        : m_target(std::move(target)),
          m_credentials(std::move(credentials)),
          m_database(std::move(database)),
          m_documents(m_database + "/documents"),
          m_deadline(deadline),
          m_owner(new QObject, [](QObject* o) { o->deleteLater(); }),
          m_stub(makeStub()) {}

    const std::string& database() const { return m_database; }
    const std::string& documents() const { return m_documents; }

    std::shared_ptr<Stub> stub() {
        std::lock_guard lock(m_mutex);
        return m_stub;
    }

    void prepare(grpc::ClientContext& context) const {
        context.set_deadline(std::chrono::system_clock::now() + m_deadline);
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
    // of several calls failing on the same stub replaces it.
    void renewAfter(const grpc::Status& status, const std::shared_ptr<Stub>& failed) {
        if (!isTransportFailure(status.error_code())) return;
        std::lock_guard lock(m_mutex);
        if (m_stub == failed) m_stub = makeStub();
    }

private:
    std::shared_ptr<Stub> makeStub() const {
        grpc::ChannelArguments args;
        args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
        return std::make_shared<Stub>(grpc::CreateCustomChannel(m_target, m_credentials, args));
    }

    const std::string m_target;
    const std::shared_ptr<grpc::ChannelCredentials> m_credentials;
    const std::string m_database;
    const std::string m_documents;
    const std::chrono::milliseconds m_deadline;
    const std::shared_ptr<QObject> m_owner;
    std::mutex m_mutex;
    std::shared_ptr<Stub> m_stub;
};

void reportFailedWrite(const char* operation, const QString& collection,
                       const grpc::Status& status) {
    // One line per failure; the request's field values are never printed.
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
    std::shared_ptr<Stub> stub;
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
    call->stub = client.stub();
    call->request.set_database(client.database());
    client.prepare(call->context);
    call->promise.start();
    auto future = call->promise.future();
    auto* raw = call.get();
    raw->stub->async()->Commit(
        &raw->context, &raw->request, &raw->response,
        [call = std::move(call)](grpc::Status status) mutable {
            auto done = std::move(call);
            auto* client = done->client.get();
            client->deliver([done = std::move(done), status] {
                if (status.ok()) {
                    done->promise.addResult(done->onSuccess());
                } else {
                    reportFailedWrite(done->operation, done->collection, status);
                    done->client->renewAfter(status, done->stub);
                    done->promise.addResult(std::unexpected(fromStatus(status)));
                }
                done->promise.finish();
            });
        });
    return future;
}

// One RunQuery: documents are decoded on the gRPC thread as they arrive, and
// the list is handed to the owner thread when the stream ends.
class QueryReader : public grpc::ClientReadReactor<v1::RunQueryResponse> {
public:
    using Finish = std::function<StoreResult<QList<DocumentData>>(QList<DocumentData>)>;

    static QFuture<StoreResult<QList<DocumentData>>> run(std::shared_ptr<Client> client,
                                                         v1::RunQueryRequest request,
                                                         Finish finish) {
        auto reader = std::shared_ptr<QueryReader>(new QueryReader);
        reader->m_client = std::move(client);
        reader->m_stub = reader->m_client->stub();
        reader->m_request = std::move(request);
        reader->m_request.set_parent(reader->m_client->documents());
        reader->m_finish = std::move(finish);
        reader->m_client->prepare(reader->m_context);
        reader->m_promise.start();
        auto future = reader->m_promise.future();
        auto* raw = reader.get();
        raw->m_self = std::move(reader);
        raw->m_stub->async()->RunQuery(&raw->m_context, &raw->m_request, raw);
        raw->StartRead(&raw->m_response);
        raw->StartCall();
        return future;
    }

    void OnReadDone(bool ok) override {
        if (!ok) return;  // the stream ended; OnDone follows
        if (m_promise.isCanceled()) {
            // Nobody waits for this read any more: stop the stream and its billing.
            m_context.TryCancel();
            return;
        }
        if (m_response.has_document()) {
            auto document = decodeDocument(m_response.document());
            if (!document) {
                m_decodeError = document.error();
                m_context.TryCancel();
                return;
            }
            m_documents.append(std::move(*document));
        }
        m_response.Clear();
        StartRead(&m_response);
    }

    void OnDone(const grpc::Status& status) override {
        auto self = std::move(m_self);
        // Ordering and checking the documents is done here, on the gRPC thread,
        // not on the thread the result goes to.
        if (!m_decodeError && status.ok() && !m_promise.isCanceled())
            m_result = m_finish(std::move(m_documents));
        auto* client = self->m_client.get();
        client->deliver([self = std::move(self), status]() mutable {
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
            } else if (!status.ok()) {
                self->m_client->renewAfter(status, self->m_stub);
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

    std::shared_ptr<QueryReader> m_self;  // alive until OnDone
    std::shared_ptr<Client> m_client;
    std::shared_ptr<Stub> m_stub;
    grpc::ClientContext m_context;
    v1::RunQueryRequest m_request;
    v1::RunQueryResponse m_response;
    Finish m_finish;
    QList<DocumentData> m_documents;
    StoreResult<QList<DocumentData>> m_result;
    std::optional<StoreError> m_decodeError;
    QPromise<StoreResult<QList<DocumentData>>> m_promise;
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

    QFuture<StoreResult<DocumentData>> add(const QString& collection,
                                           const Fields& fields) override {
        auto call = std::make_shared<CommitCall<DocumentData>>();
        call->client = m_client;
        call->operation = "add";
        call->collection = collection;
        const QString id = newDocumentId();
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

StoreResult<std::shared_ptr<Backend>> openFirestoreBackend(const StoreSettings& settings) {
    std::string target;
    std::shared_ptr<grpc::ChannelCredentials> credentials;
    if (!settings.emulatorHost.isEmpty()) {
        const auto loopback = loopbackTarget(settings.emulatorHost);
        if (!loopback)
            return storeError(
                StatusCode::InvalidArgument,
                QStringLiteral("Emulator host \"%1\" refused: a plain-text connection is only made "
                               "to localhost, 127.0.0.0/8 or [::1], written as host:port")
                    .arg(settings.emulatorHost));
        target = *loopback;
        credentials = grpc::InsecureChannelCredentials();
    } else {
        grpc::SslCredentialsOptions tls;
        tls.pem_root_certs = systemRootCertificates();
        target = kServiceTarget;
        credentials = grpc::SslCredentials(tls);
    }
    const int deadlineMs = settings.deadlineMs > 0 ? settings.deadlineMs : kDefaultDeadlineMs;
    auto client =
        std::make_shared<Client>(std::move(target), std::move(credentials),
                                 "projects/" + toStd(settings.projectId) + "/databases/(default)",
                                 std::chrono::milliseconds(deadlineMs));
    return std::shared_ptr<Backend>(std::make_shared<FirestoreBackend>(std::move(client)));
}

}  // namespace korvane::store
