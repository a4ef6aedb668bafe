#pragma once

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

// A Firestore client on the given emulator; fails the test when it cannot open.
inline std::shared_ptr<store::Backend> emulatorBackend(const FirestoreEmulator& server,
                                                       int deadlineMs = 30000) {
    auto backend = store::openFirestoreBackend(
        {QStringLiteral("korvane-test"), server.host(), QString(), deadlineMs});
    EXPECT_TRUE(backend.has_value()) << (backend ? "" : backend.error().text().toStdString());
    return backend ? *backend : nullptr;
}

}  // namespace korvane::testing
