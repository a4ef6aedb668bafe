#pragma once

// An in-process Firestore service on 127.0.0.1 that records what each call
// carried and answers with a status of the test's choosing.
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "firestore_subset.grpc.pb.h"

namespace korvane::testing {

class RecordingServer final : public ::google::firestore::v1::Firestore::Service {
public:
    struct Seen {
        std::string method;
        std::multimap<std::string, std::string> metadata;
        ::google::firestore::v1::CommitRequest request;  // Commit calls only
        std::chrono::system_clock::time_point deadline;
    };

    ~RecordingServer() override {
        holdCommits(false);
        if (m_server) m_server->Shutdown();
    }

    // Listens on a free port; 0 when the server could not start.
    int start(
        std::shared_ptr<grpc::ServerCredentials> credentials = grpc::InsecureServerCredentials()) {
        int port = 0;
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", std::move(credentials), &port);
        builder.RegisterService(this);
        m_server = builder.BuildAndStart();
        return m_server ? port : 0;
    }

    // Every later call is answered with `status` (OK by default; a query
    // then streams no documents).
    void answerWith(grpc::Status status) {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(status);
    }

    grpc::Status Commit(grpc::ServerContext* context,
                        const ::google::firestore::v1::CommitRequest* request,
                        ::google::firestore::v1::CommitResponse*) override {
        auto status = record("Commit", *context, *request);
        std::unique_lock lock(m_mutex);
        m_gate.wait(lock, [this] { return !m_holdCommits; });
        ++m_commitsAnswered;
        return status;
    }

    // While held, Commit answers wait (writes issue: a store slow to answer).
    void holdCommits(bool hold) {
        {
            std::lock_guard lock(m_mutex);
            m_holdCommits = hold;
        }
        m_gate.notify_all();
    }
    int commitsAnswered() {
        std::lock_guard lock(m_mutex);
        return m_commitsAnswered;
    }

    grpc::Status RunQuery(grpc::ServerContext* context,
                          const ::google::firestore::v1::RunQueryRequest*,
                          grpc::ServerWriter<::google::firestore::v1::RunQueryResponse>*) override {
        return record("RunQuery", *context, {});
    }

    std::vector<Seen> seen() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    grpc::Status record(const char* method, const grpc::ServerContext& context,
                        const ::google::firestore::v1::CommitRequest& request) {
        Seen seen{method, {}, request, context.deadline()};
        for (const auto& [key, value] : context.client_metadata())
            seen.metadata.emplace(std::string(key.data(), key.size()),
                                  std::string(value.data(), value.size()));
        std::lock_guard lock(m_mutex);
        m_seen.push_back(std::move(seen));
        return m_answer;
    }

    std::mutex m_mutex;
    std::condition_variable m_gate;
    bool m_holdCommits = false;
    int m_commitsAnswered = 0;
    std::vector<Seen> m_seen;
    grpc::Status m_answer = grpc::Status::OK;
    std::unique_ptr<grpc::Server> m_server;
};

}  // namespace korvane::testing
