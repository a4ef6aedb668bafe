// The opening of the backend the settings name; part of
// korvane_store_firestore, as it reaches both backends.
#include "store/firestore/firestore_backend.h"
#include "store/local/local_backend.h"
#include "store/store_instance.h"

namespace korvane::store {

StoreResult<void> Firestore::initialize(const StoreSettings& settings) {
    return initialize(PendingBackend([&settings] { return openBackend(settings); }));
}

StoreResult<std::shared_ptr<Backend>> openBackend(const StoreSettings& settings) {
    if (!settings.projectId.isEmpty()) return openFirestoreBackend(settings);
    return openLocalBackend(settings);
}

PendingBackend beginOpenBackend(const StoreSettings& settings) {
    if (!settings.projectId.isEmpty()) return [settings] { return openFirestoreBackend(settings); };
    return beginOpenLocalBackend(settings);
}

}  // namespace korvane::store
