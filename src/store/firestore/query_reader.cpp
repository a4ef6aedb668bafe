#include "store/firestore/query_reader.h"

#include <QPromise>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <optional>

#include "core/release_on_worker.h"
#include "store/firestore/run_query_stream.h"

namespace korvane::store::firestore {

namespace {

namespace v1 = ::google::firestore::v1;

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
    static QFuture<StoreResult<QList<DocumentData>>> run(std::shared_ptr<Client> client,
                                                         v1::RunQueryRequest request,
                                                         QueryFinish finish) {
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
                return core::releaseOnWorker(std::move(self));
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
            // What a failed read had decoded goes with the reader.
            core::releaseOnWorker(std::move(self));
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
    QueryFinish m_finish;
    QList<DocumentData> m_documents;
    StoreResult<QList<DocumentData>> m_result;
    std::optional<StoreError> m_decodeError;
    QPromise<StoreResult<QList<DocumentData>>> m_promise;
    std::atomic<qint64> m_lastReceived{0};  // steady ms of the last message
    std::atomic<bool> m_fellSilent{false};
    std::unique_ptr<QTimer> m_silence;  // owner thread only
};

}  // namespace

QFuture<StoreResult<QList<DocumentData>>> runQuery(std::shared_ptr<Client> client,
                                                   v1::RunQueryRequest request,
                                                   QueryFinish finish) {
    return QueryReader::run(std::move(client), std::move(request), std::move(finish));
}

}  // namespace korvane::store::firestore
