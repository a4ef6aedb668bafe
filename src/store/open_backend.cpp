#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include "store/firestore.h"
#include "store/firestore_module.h"
#include "store/local/local_backend.h"

namespace korvane::store {

StoreResult<std::shared_ptr<Backend>> openFirestoreModule(const StoreSettings& settings) {
    static const auto open = []() -> std::expected<OpenFirestoreBackend, QString> {
        QLibrary module(QDir(QCoreApplication::applicationDirPath())
                            .filePath(QLatin1String(kFirestoreModuleName)));
        // The backend's code must outlive every document and call it hands out.
        module.setLoadHints(QLibrary::PreventUnloadHint);
        if (auto entry =
                reinterpret_cast<OpenFirestoreBackend>(module.resolve(kFirestoreModuleEntry)))
            return entry;
        return std::unexpected(module.errorString());
    }();
    if (!open)
        return ownStoreError(
            StatusCode::Unavailable,
            QStringLiteral("The Firestore backend cannot be loaded: ") + open.error());
    return (*open)(settings);
}

StoreResult<std::shared_ptr<Backend>> openBackend(const StoreSettings& settings) {
    if (!settings.projectId.isEmpty()) return openFirestoreModule(settings);
    return openLocalBackend(settings);
}

}  // namespace korvane::store
