// The entry point of the korvane_firestore module (see open_backend.cpp).
#include "store/firestore_module.h"

#include "store/firestore/firestore_backend.h"

extern "C" Q_DECL_EXPORT korvane::store::StoreResult<std::shared_ptr<korvane::store::Backend>>
korvane_open_firestore_backend(const korvane::store::StoreSettings& settings) {
    return korvane::store::openFirestoreBackend(settings);
}
