#include "core/module_loader.h"
#include "store/firestore_module.h"
#include "store/local/local_backend.h"
#include "store/store_instance.h"

namespace korvane::store {

StoreResult<std::shared_ptr<Backend>> openFirestoreModule(const StoreSettings& settings) {
    static const auto entry = core::loadModuleEntry(kFirestoreModuleName, kFirestoreModuleEntry);
    if (!entry)
        return ownStoreError(
            StatusCode::Unavailable,
            QStringLiteral("The Firestore backend cannot be loaded: ") + entry.error());
    return reinterpret_cast<OpenFirestoreBackend>(*entry)(settings);
}

StoreResult<std::shared_ptr<Backend>> openBackend(const StoreSettings& settings) {
    if (!settings.projectId.isEmpty()) return openFirestoreModule(settings);
    return openLocalBackend(settings);
}

PendingBackend beginOpenBackend(const StoreSettings& settings) {
    if (!settings.projectId.isEmpty()) return [settings] { return openFirestoreModule(settings); };
    return beginOpenLocalBackend(settings);
}

}  // namespace korvane::store
