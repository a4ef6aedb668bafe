#include "store/firestore/firestore_backend.h"

namespace korvane::store {

// Placeholder until the gRPC client lands.
StoreResult<std::shared_ptr<Backend>> openFirestoreBackend(const StoreSettings&) {
    return storeError(StatusCode::Unimplemented, QStringLiteral("the Firestore client is not built yet"));
}

}  // namespace korvane::store
