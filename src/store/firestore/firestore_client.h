#pragma once

// The gRPC side of the Firestore backend that its calls share: the channel
// and its stubs (Connection), and the client that holds the current one,
// prepares each call and hands completions to the owner thread (Client).

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "firestore_subset.grpc.pb.h"
#include "store/firestore/firestore_channel.h"
#include "store/store_error.h"

namespace korvane::store::firestore {

std::string toStd(const QString& s);
StoreError fromStatus(const grpc::Status& status);

// Statuses after which the connection itself is suspect.
bool isTransportFailure(grpc::StatusCode code);

// The user reads a short text of the status; the service's whole answer goes
// to standard error, one line per failed call, never with the request's
// field values.
void reportFailure(const char* operation, const QString& collection, const grpc::Status& status);

// One channel and what calls on it need: the generated stub for Commit, and
// a stub of bytes for the streams, whose responses our own decoders read.
struct Connection {
    explicit Connection(std::shared_ptr<grpc::Channel> opened)
        : channel(std::move(opened)), stub(channel), bytes(channel) {}

    const std::shared_ptr<grpc::Channel> channel;
    ::google::firestore::v1::Firestore::Stub stub;
    grpc::GenericStub bytes;
};

// The gRPC side shared by the backend and its calls in flight. A call keeps
// the connection (its channel) it started on until its completion has been
// handed to the owner thread; nothing here is released on a gRPC thread.
class Client {
public:
    Client(FirestoreChannel channel, std::string database, std::chrono::milliseconds deadline);

    const std::string& database() const { return m_database; }
    const std::string& documents() const { return m_documents; }

    std::shared_ptr<Connection> connection() {
        std::lock_guard lock(m_mutex);
        return m_connection;
    }

    std::chrono::milliseconds deadline() const { return m_deadline; }

    // `limit`: the whole call's time; the per-call deadline when not given.
    void prepare(grpc::ClientContext& context,
                 std::optional<std::chrono::milliseconds> limit = std::nullopt) const;

    // Runs `work` on the thread that opened the backend.
    template <typename F>
    void deliver(F work) {
        QMetaObject::invokeMethod(m_owner.get(), std::move(work), Qt::QueuedConnection);
    }

    // A fresh channel after a transport failure; a channel that shared the old
    // subchannels would also inherit their reconnect back-off. Only the first
    // of several calls failing on the same connection replaces it.
    void renewAfter(const grpc::Status& status, const std::shared_ptr<Connection>& failed);

private:
    std::shared_ptr<Connection> connect() const;

    const FirestoreChannel m_channel;
    const std::string m_database;
    const std::string m_documents;
    const std::chrono::milliseconds m_deadline;
    const std::shared_ptr<QObject> m_owner;
    std::mutex m_mutex;
    std::shared_ptr<Connection> m_connection;
};

}  // namespace korvane::store::firestore
