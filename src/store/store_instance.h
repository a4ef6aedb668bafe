#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "store/collection_reference.h"

namespace korvane::store {

// The `credentials` value that signs in with the environment's default
// credentials instead of a key file.
inline constexpr char kApplicationDefaultCredentials[] = "application-default";
// The `credentials` value that uses a project without signing in, on purpose.
inline constexpr char kNoCredentials[] = "none";

// Where the store lives, from the settings' [store] section.
struct StoreSettings {
    QString projectId;     // set: Firestore; empty: the embedded store
    QString emulatorHost;  // host:port of a Firestore emulator on loopback (plain text)
    QString localPath;     // the embedded store's file; empty: the user's data folder
    int deadlineMs = 30000;
    // Firestore sign-in: "none", "application-default", or the path of a
    // service-account JSON key; empty is refused unless the emulator is used.
    QString credentials = {};
};

// A backend being opened; calling it finishes the opening (beginOpenBackend).
using PendingBackend = std::move_only_function<StoreResult<std::shared_ptr<Backend>>()>;

// The process-wide store. initialize() once at start-up, then instance().
class Firestore {
public:
    // Opens the backend the settings name. A second call fails with
    // "Firestore instance was already initialized".
    static StoreResult<void> initialize(const StoreSettings& settings);
    // The same for an opening begun with beginOpenBackend().
    static StoreResult<void> initialize(PendingBackend opening);
    // Fails with "Firestore hasn't been initialized. Please call
    // Firestore.initialize() before using it." before initialize().
    static StoreResult<Firestore*> instance();

    CollectionReference collection(const QString& name) const { return {m_backend, name}; }
    Backend& backend() const { return *m_backend; }

    // Tests: install a backend of their own, or drop the instance again.
    static void installForTesting(std::shared_ptr<Backend> backend);
    static void resetForTesting();

private:
    explicit Firestore(std::shared_ptr<Backend> backend) : m_backend(std::move(backend)) {}
    std::shared_ptr<Backend> m_backend;
};

// Builds the backend the settings name without touching the process-wide
// instance (used by initialize() and by tests).
StoreResult<std::shared_ptr<Backend>> openBackend(const StoreSettings& settings);

// openBackend() in two steps, so that the caller can go on meanwhile: the
// embedded store's file is opened on a worker thread from this call on.
// Calling the result waits for it and builds the backend on the calling
// thread, which then receives the backend's results. The Firestore backend
// is opened by that call alone.
PendingBackend beginOpenBackend(const StoreSettings& settings);

}  // namespace korvane::store
