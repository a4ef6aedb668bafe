#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include "core/document_id.h"
#include "store/live_query.h"
#include "store/store_error.h"
#include "store/value.h"

namespace korvane::store {

// What a storage backend does. Every call completes later, on the thread
// that started it (the UI thread), with a value or a StoreError; none blocks.
// Implementations: the embedded SQLite store (store/local) and Firestore over
// gRPC (store/firestore); tests add doubles.
class Backend {
public:
    virtual ~Backend() = default;

    // Documents that hold `field`, ascending in the store's value order, ties
    // by document id.
    virtual QFuture<StoreResult<QList<DocumentData>>> orderedRead(const QString& collection,
                                                                  const QString& field) = 0;
    // Documents whose `field` equals `value` exactly.
    virtual QFuture<StoreResult<QList<DocumentData>>> equalityRead(const QString& collection,
                                                                   const QString& field,
                                                                   const Value& value) = 0;
    // A live query of the documents that hold `field` (see ListenCallbacks);
    // it runs until the handle is let go of.
    virtual Listening listen(const QString& collection, const QString& field,
                             ListenCallbacks callbacks) = 0;
    // Stores a new document under `id`, which must not exist yet: when it
    // does, fails with ALREADY_EXISTS and changes nothing. Completes with the
    // document.
    virtual QFuture<StoreResult<DocumentData>> create(const QString& collection, const QString& id,
                                                      const Fields& fields) = 0;
    // Stores a new document under a fresh id; completes with that document.
    QFuture<StoreResult<DocumentData>> add(const QString& collection, const Fields& fields) {
        return create(collection, core::newDocumentId(), fields);
    }
    // Writes the named fields only; fails with NOT_FOUND when the document is gone.
    virtual QFuture<StoreResult<void>> update(const QString& collection, const QString& id,
                                              const Fields& fields) = 0;
    // Removes the document; removing a missing document succeeds.
    virtual QFuture<StoreResult<void>> remove(const QString& collection, const QString& id) = 0;

    // Finishes the writes already accepted and lets go of the store's files
    // before it returns; calls after it fail. The application calls it while
    // it quits, however it was asked to. By default there is nothing to close.
    virtual void close() {}
};

}  // namespace korvane::store
