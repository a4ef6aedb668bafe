// What the Firestore client puts on the wire, seen by a small in-process server.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <mutex>
#include <thread>

#include "conformance.h"
#include "recording_server.h"
#include "store/firestore/firestore_backend.h"

namespace korvane::testing {
namespace {

using namespace korvane::store;
namespace v1 = ::google::firestore::v1;

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// A backend for project acme-plant on `service`, its calls' deadline 5 s;
// none when either cannot start.
std::shared_ptr<Backend> openOn(RecordingServer& service) {
    const int port = service.start();
    if (port == 0) return nullptr;
    auto opened =
        openFirestoreBackend({s("acme-plant"), QStringLiteral("127.0.0.1:%1").arg(port), {}, 5000});
    return opened ? *opened : nullptr;
}

// Closing waits for a write the store has not answered yet (for a few
// seconds at most), so that quitting does not drop a write under way.
TEST(FirestoreClient, CloseWaitsForTheWritesUnderWay) {
    RecordingServer service;
    const auto opened = openOn(service);
    ASSERT_TRUE(opened);
    service.holdCommits(true);
    auto update = opened->update(s("inventory"), s("A1"), {{s("qty"), Value(4)}});
    while (service.seen().empty()) std::this_thread::yield();
    std::atomic<bool> closing = false;
    std::thread answer([&] {
        while (!closing) std::this_thread::yield();
        service.holdCommits(false);
    });
    closing = true;
    opened->close();
    EXPECT_EQ(service.commitsAnswered(), 1);
    answer.join();
    QCoreApplication::sendPostedEvents();
    (void)update;
}

TEST(FirestoreClient, WritesCarryRoutingPreconditionsAndDeadlineButNoCredentials) {
    RecordingServer service;
    const auto opened = openOn(service);
    ASSERT_TRUE(opened);
    Backend& backend = *opened;
    const auto startedBefore = std::chrono::system_clock::now();
    const auto added = await(backend.add(s("inventory"), {{s("asset_id"), Value(s("A1"))}}));
    ASSERT_TRUE(added.has_value()) << added.error().text().toStdString();
    ASSERT_TRUE(await(backend.update(s("inventory"), added->id,
                                     {{s("qty"), Value(4)}, {s("unit price"), Value(2.5)}}))
                    .has_value());
    ASSERT_TRUE(await(backend.remove(s("inventory"), added->id)).has_value());

    const std::string database = "projects/acme-plant/databases/(default)";
    const std::string name = database + "/documents/inventory/" + added->id.toStdString();
    const auto seen = service.seen();
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& call : seen) {
        const auto prefix = call.metadata.find("google-cloud-resource-prefix");
        ASSERT_NE(prefix, call.metadata.end());
        EXPECT_EQ(prefix->second, database);
        EXPECT_EQ(call.metadata.count("authorization"), 0u);
        EXPECT_EQ(call.request.database(), database);
        ASSERT_EQ(call.request.writes_size(), 1);
        // The configured 5 s, not none and not the 30 s default.
        EXPECT_GT(call.deadline, startedBefore);
        EXPECT_LT(call.deadline, std::chrono::system_clock::now() + std::chrono::seconds(20));
    }

    const auto& add = seen[0].request.writes(0);
    EXPECT_EQ(add.update().name(), name);
    EXPECT_EQ(add.update().fields().at("asset_id").string_value(), "A1");
    ASSERT_TRUE(add.has_current_document());
    EXPECT_FALSE(add.current_document().exists());  // never overwrites a document
    EXPECT_FALSE(add.has_update_mask());

    const auto& update = seen[1].request.writes(0);
    EXPECT_EQ(update.update().name(), name);
    EXPECT_EQ(update.update().fields_size(), 2);
    EXPECT_EQ(std::vector<std::string>(update.update_mask().field_paths().begin(),
                                       update.update_mask().field_paths().end()),
              (std::vector<std::string>{"qty", "`unit price`"}));
    EXPECT_TRUE(update.current_document().exists());  // never creates one

    const auto& removal = seen[2].request.writes(0);
    EXPECT_EQ(removal.delete_(), name);
    ASSERT_TRUE(removal.has_current_document());
    EXPECT_TRUE(removal.current_document().exists());  // removes only what is there
}

// Streams a read slowly: collection "slow" sends one document every 250 ms,
// "stalls" sends one and then nothing until the client gives up. "large"
// sends one document of 1 MiB, "damaged" one whose field name is not UTF-8.
class StreamingServer final : public v1::Firestore::Service {
public:
    grpc::Status RunQuery(grpc::ServerContext* context, const v1::RunQueryRequest* request,
                          grpc::ServerWriter<v1::RunQueryResponse>* writer) override {
        const std::string collection = request->structured_query().from(0).collection_id();
        const int count = collection == "slow" ? 8 : 1;
        for (int i = 0; i < count; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
            v1::RunQueryResponse response;
            auto* document = response.mutable_document();
            document->set_name(request->parent() + "/" + collection + "/d" + std::to_string(i));
            (*document->mutable_fields())["n"].set_integer_value(i);
            if (collection == "large")
                (*document->mutable_fields())["text"].set_string_value(std::string(1 << 20, 'x'));
            if (collection == "damaged")
                (*document->mutable_fields())["\xFF"].set_string_value("x");
            if (!writer->Write(response)) return grpc::Status::CANCELLED;
        }
        if (collection == "stalls")
            for (int i = 0; i < 500 && !context->IsCancelled(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return grpc::Status::OK;
    }
};

// A read may take longer than one deadline while documents keep coming; it
// fails when they stop coming for one deadline.
TEST(FirestoreClient, AReadTimesOutOnSilenceNotOnItsLengthAndDecodesAsItGoes) {
    StreamingServer service;
    int port = 0;
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(&service);
    const auto server = builder.BuildAndStart();
    ASSERT_TRUE(server && port > 0);
    const auto opened =
        openFirestoreBackend({s("acme-plant"), QStringLiteral("127.0.0.1:%1").arg(port), {}, 1000});
    ASSERT_TRUE(opened.has_value());

    // Read as they come: a large message in many pieces, and a damaged one
    // failing the read with what was wrong, not with gRPC's own status.
    const auto large = await((*opened)->orderedRead(s("large"), s("n")));
    ASSERT_TRUE(large.has_value()) << large.error().text().toStdString();
    ASSERT_EQ(large->size(), 1);
    EXPECT_EQ(large->front().fields.value(s("text")).toString().size(), 1 << 20);
    const auto damaged = await((*opened)->orderedRead(s("damaged"), s("n")));
    ASSERT_FALSE(damaged.has_value());
    EXPECT_EQ(damaged.error().code, StatusCode::DataLoss);
    EXPECT_EQ(damaged.error().message, s("Malformed RunQuery response: a text is not valid UTF-8"));

    const auto slow = await((*opened)->orderedRead(s("slow"), s("n")));  // about 1.75 s
    ASSERT_TRUE(slow.has_value()) << slow.error().text().toStdString();
    EXPECT_EQ(slow->size(), 8);

    const auto stalled = await((*opened)->orderedRead(s("stalls"), s("n")));
    ASSERT_FALSE(stalled.has_value());
    EXPECT_EQ(stalled.error().code, StatusCode::DeadlineExceeded)
        << stalled.error().text().toStdString();
    server->Shutdown();
}

}  // namespace
}  // namespace korvane::testing
