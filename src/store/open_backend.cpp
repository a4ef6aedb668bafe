#include "store/firestore.h"
#include "store/firestore/firestore_backend.h"
#include "store/local/local_backend.h"

namespace korvane::store {

StoreResult<std::shared_ptr<Backend>> openBackend(const StoreSettings& settings) {
    if (!settings.projectId.isEmpty()) return openFirestoreBackend(settings);
    return openLocalBackend(settings);
}

}  // namespace korvane::store
