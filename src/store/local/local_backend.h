#pragma once

#include <QString>
#include <memory>

#include "store/backend.h"
#include "store/store_instance.h"

namespace korvane::store {

struct LocalStoreOptions {
    // How long a write waits for another program's lock on the file before
    // it fails with UNAVAILABLE.
    int busyTimeoutMs = 5000;
    // Above zero: the most pages the file may grow to, so that tests meet a
    // full disk without filling one.
    int maxPages = 0;
    // How many of the latest writes the change log keeps for live queries
    // that fall behind; one further back reads its whole set again.
    qint64 changeLogKeep = 10000;
};

// The embedded SQLite store at settings.localPath (default: the user's data folder).
StoreResult<std::shared_ptr<Backend>> openLocalBackend(const StoreSettings& settings);
// The same in two steps (see beginOpenBackend): the file is opened on a
// worker thread from this call on.
PendingBackend beginOpenLocalBackend(const StoreSettings& settings);

// The same at an explicit file. Calls must come from the thread that opened
// the store; their results are delivered there, through its event loop.
StoreResult<std::shared_ptr<Backend>> openLocalBackend(const QString& path,
                                                       const LocalStoreOptions& options = {});

// <user data folder>/korvane/korvane.db
QString defaultLocalStorePath();

}  // namespace korvane::store
