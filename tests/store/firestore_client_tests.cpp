// What the Firestore client puts on the wire, seen by a small in-process server.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include "conformance.h"
#include "recording_server.h"
#include "store/firestore/firestore_backend.h"

namespace korvane::testing {
namespace {

using namespace korvane::store;
namespace v1 = ::google::firestore::v1;

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(FirestoreClient, WritesCarryRoutingPreconditionsAndDeadlineButNoCredentials) {
    RecordingServer service;
    const int port = service.start();
    ASSERT_GT(port, 0);

    const auto opened =
        openFirestoreBackend({s("acme-plant"), QStringLiteral("127.0.0.1:%1").arg(port), {}, 5000});
    ASSERT_TRUE(opened.has_value());
    Backend& backend = **opened;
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
    EXPECT_FALSE(removal.has_current_document());
}

}  // namespace
}  // namespace korvane::testing
