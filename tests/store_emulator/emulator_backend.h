#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "store/backend.h"
#include "store/firestore/firestore_backend.h"
#include "support/firestore_emulator.h"

namespace korvane::store {
// Status codes by name in test failures.
inline void PrintTo(StatusCode code, std::ostream* os) { *os << statusName(code).toStdString(); }
}  // namespace korvane::store

namespace korvane::testing {

// Starts the executable's shared emulator before its first test and stops it
// after the last, while Qt is still there. An executable registers it once:
// [[maybe_unused]] auto* const e = ::testing::AddGlobalTestEnvironment(new SharedEmulator);
class SharedEmulator : public ::testing::Environment {
public:
    void SetUp() override {
        const QString error = FirestoreEmulator::shared().start();
        ASSERT_TRUE(error.isEmpty()) << "the emulator did not start: " << error.toStdString();
    }
    void TearDown() override { FirestoreEmulator::stopShared(); }
};

// A Firestore client on the given emulator; fails the test when it cannot open.
inline std::shared_ptr<store::Backend> emulatorBackend(const FirestoreEmulator& server,
                                                       int deadlineMs = 30000) {
    auto backend = store::openFirestoreBackend(
        {QStringLiteral("korvane-test"), server.host(), QString(), deadlineMs});
    EXPECT_TRUE(backend.has_value()) << (backend ? "" : backend.error().text().toStdString());
    return backend ? *backend : nullptr;
}

}  // namespace korvane::testing
