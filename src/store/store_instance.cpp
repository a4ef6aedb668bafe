/*
 * Keeps the process's single Firestore: initialize() or installForTesting() must fill it before
 * instance() hands out a pointer, which stays owned here.
 */
#include "store/store_instance.h"

namespace korvane::store {

namespace {
std::unique_ptr<Firestore>& theInstance() {
    static std::unique_ptr<Firestore> instance;
    return instance;
}
}  // namespace

StoreResult<void> Firestore::initialize(PendingBackend opening) {
    // Checked before opening() runs, so a call made too late opens no second backend.
    if (theInstance())
        return ownStoreError(StatusCode::FailedPrecondition,
                             QStringLiteral("Firestore instance was already initialized"));
    auto backend = opening();
    // A failed opening leaves the instance empty, so initialize() can be called again.
    if (!backend) return std::unexpected(backend.error());
    theInstance().reset(new Firestore(std::move(*backend)));
    return {};
}

StoreResult<Firestore*> Firestore::instance() {
    if (!theInstance())
        return ownStoreError(StatusCode::FailedPrecondition,
                             QStringLiteral("Firestore hasn't been initialized. Please call "
                                            "Firestore.initialize() before using it."));
    return theInstance().get();
}

void Firestore::installForTesting(std::shared_ptr<Backend> backend) {
    // Replaces an existing instance without an error; pointers that instance() gave out before end
    // with it.
    theInstance().reset(new Firestore(std::move(backend)));
}

void Firestore::resetForTesting() { theInstance().reset(); }

}  // namespace korvane::store
