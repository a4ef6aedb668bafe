#pragma once

#include <memory>

#include "store/backend.h"
#include "store/store_instance.h"

namespace korvane::store {

// The Firestore backend's entry point in the korvane_firestore module, which
// the application loads beside its executable when a project is configured.
inline constexpr char kFirestoreModuleName[] = "korvane_firestore";
inline constexpr char kFirestoreModuleEntry[] = "korvane_open_firestore_backend";
using OpenFirestoreBackend = StoreResult<std::shared_ptr<Backend>> (*)(const StoreSettings&);

// Loads the module (once; it stays loaded) and opens the backend through it.
// A missing or unusable module fails with UNAVAILABLE naming the reason.
StoreResult<std::shared_ptr<Backend>> openFirestoreModule(const StoreSettings& settings);

}  // namespace korvane::store
