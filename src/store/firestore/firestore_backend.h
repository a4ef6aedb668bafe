#pragma once

#include <memory>

#include "store/backend.h"
#include "store/firestore.h"

namespace korvane::store {

// Firestore over gRPC: TLS to the service, or plain text to a loopback emulator.
StoreResult<std::shared_ptr<Backend>> openFirestoreBackend(const StoreSettings& settings);

}  // namespace korvane::store
