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

// The executable's emulator, started on first use. A failed start fails
// every test that needs it: a failure in an environment's SetUp would mark
// the tests skipped instead, which CTest counts as no failure.
inline FirestoreEmulator& startedEmulator() {
    static const QString error = FirestoreEmulator::shared().start();
    EXPECT_TRUE(error.isEmpty()) << "the emulator did not start: " << error.toStdString();
    return FirestoreEmulator::shared();
}

// Stops the shared emulator after the last test, while Qt is still there. An
// executable registers it once:
// [[maybe_unused]] auto* const e = ::testing::AddGlobalTestEnvironment(new SharedEmulator);
class SharedEmulator : public ::testing::Environment {
public:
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
