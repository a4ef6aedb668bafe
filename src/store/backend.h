#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/document_id.h"
#include "store/aggregate.h"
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
    // The documents under `ids` that exist, by id in no particular order; an
    // id with no document is left out.
    virtual QFuture<StoreResult<QList<DocumentData>>> get(const QString& collection,
                                                          const QStringList& ids) = 0;
    // Counts the collection's documents that match and adds up the asked
    // fields (see AggregateQuery), from the store's index. By default the
    // backend cannot: fails with UNIMPLEMENTED.
    virtual QFuture<StoreResult<AggregateResult>> aggregate(const QString& collection,
                                                            const AggregateQuery& query);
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
    // Writes the named fields only; fails with NOT_FOUND when the document is
    // gone. With an `unchangedSince` update time (DocumentData::updateTime),
    // only while the document still has it: otherwise nothing is written and
    // this fails with FAILED_PRECONDITION (the Firestore emulator does not
    // check it). 0 writes whatever the document's time.
    virtual QFuture<StoreResult<void>> update(const QString& collection, const QString& id,
                                              const Fields& fields, qint64 unchangedSince = 0) = 0;
    // Removes the document; fails with NOT_FOUND, changing nothing, when it
    // is gone already (so that an undo restores only what this removed).
    virtual QFuture<StoreResult<void>> remove(const QString& collection, const QString& id) = 0;

    // Finishes the writes already accepted and lets go of the store's files
    // before it returns; calls after it fail. The application calls it while
    // it quits, however it was asked to. By default there is nothing to close.
    virtual void close() {}
};

}  // namespace korvane::store
