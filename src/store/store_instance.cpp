#include "store/store_instance.h"

#include "store/form_ids.h"
#include "store/outbox.h"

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

// A test's store starts with an empty outbox: writes another test left
// waiting would be sent to it.
void Firestore::installForTesting(std::shared_ptr<Backend> backend) {
    Outbox::resetForTesting();
    FormIds::resetForTesting();
    theInstance().reset(new Firestore(std::move(backend)));
}

void Firestore::resetForTesting() {
    Outbox::resetForTesting();
    FormIds::resetForTesting();
    theInstance().reset();
}

}  // namespace korvane::store
