/*
 * Opens a store from StoreSettings alone and sends one document through it and back. The emulator
 * must be started before the settings are filled in, because host() is built from the port that
 * start() records.
 */
#include <gtest/gtest.h>

#include "conformance.h"
#include "store/store_instance.h"
#include "support/firestore_emulator.h"

namespace korvane::testing {
namespace {

using namespace korvane::store;

// Settings naming a project open Firestore, as the application opens its
// store: a document written through that backend reads back.
TEST(OpenBackend, ProjectSettingsOpenFirestore) {
    const QString started = FirestoreEmulator::shared().start();
    ASSERT_TRUE(started.isEmpty()) << "the emulator did not start: " << started.toStdString();
    StoreSettings settings;
    settings.projectId = QStringLiteral("korvane-test");
    settings.emulatorHost = FirestoreEmulator::shared().host();
    const auto backend = openBackend(settings);
    ASSERT_TRUE(backend.has_value()) << backend.error().text().toStdString();

    // The fresh id gives this run a collection of its own, so the size check below counts only the
    // document added here.
    const QString collection = QStringLiteral("open_") + core::newDocumentId();
    const Value pump(QStringLiteral("pump"));
    ASSERT_TRUE(await((*backend)->add(collection, {{QStringLiteral("name"), pump}})).has_value());
    const auto read = await((*backend)->equalityRead(collection, QStringLiteral("name"), pump));
    ASSERT_TRUE(read.has_value()) << read.error().text().toStdString();
    ASSERT_EQ(read->size(), 1);
    EXPECT_EQ(read->first().fields.value(QStringLiteral("name")), pump);
}

}  // namespace
}  // namespace korvane::testing
