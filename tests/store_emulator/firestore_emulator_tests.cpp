// The conformance suite against the emulator, started once per test process.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include "conformance.h"
#include "emulator_backend.h"
#include "firestore_subset.grpc.pb.h"

namespace korvane::testing {
namespace {

using namespace korvane::store;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new SharedEmulator);

INSTANTIATE_TEST_SUITE_P(Emulator, StoreConformance,
                         ::testing::Values(BackendFactory{
                             "Emulator", [] { return emulatorBackend(startedEmulator()); },
                             // A Commit holding integers beyond 2^53 fails on the emulator; the
                             // codec tests cover the limits on our own messages.
                             false}),
                         backendFactoryName);

// The overview's figures over a collection of some size, counted by the
// service. The emulator stores writes one by one, so this stays at a few
// thousand; the embedded store's test counts 100,000.
TEST(FirestoreEmulator, AggregationCountsAManyDocumentCollection) {
    auto backend = emulatorBackend(startedEmulator());
    const QString collection = QStringLiteral("many_") + core::newDocumentId();
    constexpr int count = 3000;
    constexpr int batch = 300;
    qint64 total = 0;
    for (int start = 0; start < count; start += batch) {
        QList<QFuture<StoreResult<DocumentData>>> adds;
        for (int i = start; i < start + batch; ++i) {
            total += i % 7;
            adds << backend->add(
                collection,
                {{QStringLiteral("quantity"), Value(qint64(i % 7))},
                 {QStringLiteral("status"),
                  Value(i % 10 == 0 ? QStringLiteral("Done") : QStringLiteral("Open"))}});
        }
        for (auto& a : adds) ASSERT_TRUE(await(a).has_value());
    }
    const auto all =
        await(backend->aggregate(collection, {std::nullopt, {QStringLiteral("quantity")}}));
    ASSERT_TRUE(all.has_value()) << all.error().text().toStdString();
    EXPECT_EQ(all->count, count);
    ASSERT_EQ(all->sums.size(), 1);
    EXPECT_EQ(all->sums[0], Value(total));
    const auto done = await(backend->aggregate(
        collection,
        {AggregateQuery::Equals{QStringLiteral("status"), Value(QStringLiteral("Done"))}, {}}));
    ASSERT_TRUE(done.has_value()) << done.error().text().toStdString();
    EXPECT_EQ(done->count, count / 10);
}

// A document written by another client with a kind the store does not keep
// fails the read with the kind's name instead of being shown half-read.
TEST(FirestoreEmulator, ForeignKindFailsTheRead) {
    namespace v1 = ::google::firestore::v1;
    auto& server = startedEmulator();
    const std::string database = "projects/korvane-test/databases/(default)";
    const QString collection = QStringLiteral("foreign_") + core::newDocumentId();

    auto stub = v1::Firestore::NewStub(
        grpc::CreateChannel(server.host().toStdString(), grpc::InsecureChannelCredentials()));
    v1::CommitRequest request;
    request.set_database(database);
    auto* doc = request.add_writes()->mutable_update();
    doc->set_name(database + "/documents/" + collection.toStdString() + "/blob");
    (*doc->mutable_fields())["name"].set_string_value("scan");
    (*doc->mutable_fields())["image"].set_bytes_value(std::string("\x89PNG", 4));
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
    v1::CommitResponse response;
    const grpc::Status status = stub->Commit(&context, request, &response);
    ASSERT_TRUE(status.ok()) << status.error_message();

    auto backend = emulatorBackend(server);
    ASSERT_TRUE(backend);
    const auto read = await(backend->orderedRead(collection, QStringLiteral("name")));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, QStringLiteral("Unrecognized type: bytes_value"));
}

}  // namespace
}  // namespace korvane::testing
