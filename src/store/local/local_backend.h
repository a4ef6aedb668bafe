#pragma once

#include <memory>

#include "store/backend.h"
#include "store/firestore.h"

namespace korvane::store {

// The embedded SQLite store at settings.localPath (default: the user's data folder).
StoreResult<std::shared_ptr<Backend>> openLocalBackend(const StoreSettings& settings);

}  // namespace korvane::store
