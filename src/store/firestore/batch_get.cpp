#include "store/firestore/batch_get.h"

#include <QPromise>
#include <optional>

#include "store/firestore/firestore_codec.h"

namespace korvane::store::firestore {

namespace {

namespace v1 = ::google::firestore::v1;

// One BatchGetDocuments: found documents are decoded on the gRPC thread as
// they arrive; the reader lives until OnDone and is handed to the owner
// thread there, so that nothing of it is freed on a gRPC thread.
class BatchGetReader : public grpc::ClientReadReactor<v1::BatchGetDocumentsResponse> {
public:
    std::shared_ptr<BatchGetReader> self;
    std::shared_ptr<Client> client;
    std::shared_ptr<Connection> connection;
    grpc::ClientContext context;
    v1::BatchGetDocumentsRequest request;
    v1::BatchGetDocumentsResponse response;
    QString collection;
    QList<DocumentData> found;
    std::optional<StoreError> decodeError;
    QPromise<StoreResult<QList<DocumentData>>> promise;

    void OnReadDone(bool ok) override {
        if (!ok) return;  // the stream ended; OnDone follows
        if (response.has_found()) {
            auto document = decodeDocument(response.found());
            if (!document) {
                decodeError = document.error();
                context.TryCancel();
                return;
            }
            found.append(std::move(*document));
        }
        response.Clear();
        StartRead(&response);
    }

    void OnDone(const grpc::Status& status) override {
        auto done = std::move(self);
        auto* owner = done->client.get();
        owner->deliver([done = std::move(done), status] {
            if (done->decodeError) {
                done->promise.addResult(std::unexpected(*done->decodeError));
            } else if (!status.ok()) {
                reportFailure("read", done->collection, status);
                done->client->renewAfter(status, done->connection);
                done->promise.addResult(std::unexpected(fromStatus(status)));
            } else {
                done->promise.addResult(std::move(done->found));
            }
            done->promise.finish();
        });
    }
};

}  // namespace

QFuture<StoreResult<QList<DocumentData>>> batchGet(std::shared_ptr<Client> client,
                                                   const QString& collection,
                                                   const QStringList& ids) {
    if (ids.isEmpty()) return QtFuture::makeReadyFuture(StoreResult<QList<DocumentData>>());
    auto reader = std::make_shared<BatchGetReader>();
    reader->client = std::move(client);
    reader->connection = reader->client->connection();
    reader->collection = collection;
    reader->request.set_database(reader->client->database());
    for (const QString& id : ids)
        reader->request.add_documents(reader->client->documents() + '/' + toStd(collection) + '/' +
                                      toStd(id));
    reader->client->prepare(reader->context);
    reader->promise.start();
    auto future = reader->promise.future();
    auto* raw = reader.get();
    raw->self = std::move(reader);
    raw->connection->stub.async()->BatchGetDocuments(&raw->context, &raw->request, raw);
    raw->StartRead(&raw->response);
    raw->StartCall();
    return future;
}

}  // namespace korvane::store::firestore
