#pragma once

#include <memory>

#include "store/backend.h"
#include "store/firestore/firestore_channel.h"
#include "store/store_instance.h"

namespace korvane::store {

// Firestore over gRPC: TLS to the service, signed in as the settings say
// (firestore_channel.h), or plain text to an emulator on this machine
// (localhost, 127.0.0.0/8 or [::1]); any other plain-text host is refused
// here, before a connection is made. Completions are delivered on the
// thread that opened the backend. `endpoint` is the real service but in tests.
StoreResult<std::shared_ptr<Backend>> openFirestoreBackend(const StoreSettings& settings,
                                                           const ServiceEndpoint& endpoint = {});

}  // namespace korvane::store
