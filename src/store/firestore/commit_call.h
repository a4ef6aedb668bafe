#pragma once

// The Commit call: one write, completed on the owner thread.

#include <QPromise>
#include <QString>
#include <functional>
#include <memory>

#include "store/firestore/firestore_client.h"

namespace korvane::store::firestore {

// One Commit of a single write; completes with what `onSuccess` makes of the
// service's answer.
template <typename T>
struct CommitCall {
    std::shared_ptr<Client> client;
    std::shared_ptr<Connection> connection;
    grpc::ClientContext context;
    ::google::firestore::v1::CommitRequest request;
    ::google::firestore::v1::CommitResponse response;
    const char* operation = "";
    QString collection;
    QPromise<StoreResult<T>> promise;
    std::function<StoreResult<T>(const ::google::firestore::v1::CommitResponse&)> onSuccess;
    // Called on the gRPC thread as the answer arrives, before it is handed on.
    std::function<void()> onAnswered;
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
            if (done->onAnswered) done->onAnswered();
            auto* client = done->client.get();
            client->deliver([done = std::move(done), status] {
                if (status.ok()) {
                    done->promise.addResult(done->onSuccess(done->response));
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

}  // namespace korvane::store::firestore
