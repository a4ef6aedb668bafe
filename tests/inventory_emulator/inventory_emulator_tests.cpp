// What the inventory screen writes, as the Firestore service keeps it.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "emulator_backend.h"
#include "firestore_subset.grpc.pb.h"
#include "screens/inventory/inventory_controller.h"
#include "store/store_instance.h"
#include "support/lost_update_check.h"

namespace korvane::testing {
namespace {

namespace v1 = ::google::firestore::v1;

// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the environment, so nothing here deletes it; the variable exists only to make
// the call happen.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new SharedEmulator);

// The raw documents of `inventory`, as the service sends them.
std::vector<v1::Document> rawInventory(const FirestoreEmulator& server) {
    // Reads through its own stub rather than the store under test, so the value types seen are
    // those kept by the service.
    auto stub = v1::Firestore::NewStub(
        grpc::CreateChannel(server.host().toStdString(), grpc::InsecureChannelCredentials()));
    v1::RunQueryRequest request;
    request.set_parent("projects/korvane-test/databases/(default)/documents");
    request.mutable_structured_query()->add_from()->set_collection_id("inventory");
    grpc::ClientContext context;
    // Without a deadline, a server that stops answering would block Read for good.
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
    auto reader = stub->RunQuery(&context, request);
    std::vector<v1::Document> documents;
    v1::RunQueryResponse response;
    // A response can carry progress or a read time without a document, so those are skipped.
    while (reader->Read(&response))
        if (response.has_document()) documents.push_back(response.document());
    // Read returns false both at the normal end and on an error; only Finish tells the two apart.
    const grpc::Status status = reader->Finish();
    EXPECT_TRUE(status.ok()) << status.error_message();
    return documents;
}

TEST(InventoryOnEmulator, QuantityIsStoredAsAnIntegerAndTextsAsTyped) {
    auto backend = emulatorBackend(startedEmulator());
    ASSERT_TRUE(backend);
    // Installed before the controller exists and reset after the inner scope has destroyed it, so
    // the controller lives entirely on this backend.
    store::Firestore::installForTesting(backend);
    {
        screens::InventoryController controller;
        screens::InventoryForm form;
        form.assetId = QStringLiteral(" E-7 ");
        // Sign and hexadecimal prefix are both part of the input: 0x10 is 16, so the stored
        // integer must be -16.
        form.quantity = QStringLiteral("-0x10");
        form.description = QStringLiteral("two\nlines");
        auto added = controller.addItem(form);
        // The wait keeps the event loop running; calling result() on an unfinished future would
        // block this thread instead.
        ASSERT_TRUE(QTest::qWaitFor([&] { return added.isFinished(); }, 60000));
        ASSERT_TRUE(added.result());
    }
    store::Firestore::resetForTesting();

    const auto documents = rawInventory(startedEmulator());
    // Holds only if the collection was empty before, and guards the index on the next line.
    ASSERT_EQ(documents.size(), 1u);
    const auto& fields = documents[0].fields();
    ASSERT_EQ(fields.count("quantity"), 1u);
    EXPECT_EQ(fields.at("quantity").value_type_case(), v1::Value::kIntegerValue);
    EXPECT_EQ(fields.at("quantity").integer_value(), -16);
    EXPECT_EQ(fields.at("asset_id").string_value(), " E-7 ");
    EXPECT_EQ(fields.at("description").string_value(), "two\nlines");
    // The form never set these, yet they must be stored as empty strings, not left out or written
    // as null.
    for (const char* key : {"equipment_type", "manufacturer", "serial_number"}) {
        ASSERT_EQ(fields.count(key), 1u) << key;
        EXPECT_EQ(fields.at(key).value_type_case(), v1::Value::kStringValue) << key;
        EXPECT_TRUE(fields.at(key).string_value().empty()) << key;
    }
}

// Two people editing one item: the later Save asks first.
TEST(InventoryOnEmulator, ASaveOverAChangeMadeMeanwhileAsksFirst) {
    auto backend = emulatorBackend(startedEmulator());
    ASSERT_TRUE(backend);
    expectASaveOverAChangeMadeMeanwhileAsksFirst(backend);
}

}  // namespace
}  // namespace korvane::testing
