#include "store/local/local_backend.h"

namespace korvane::store {

// Placeholder until the embedded store lands.
StoreResult<std::shared_ptr<Backend>> openLocalBackend(const StoreSettings&) {
    return storeError(StatusCode::Unimplemented, QStringLiteral("the embedded store is not built yet"));
}

}  // namespace korvane::store
