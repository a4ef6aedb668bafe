#pragma once

// The BatchGetDocuments call: documents by name, handed to the owner thread
// when the stream ends.

#include <QFuture>
#include <QList>
#include <QStringList>
#include <memory>

#include "store/firestore/firestore_client.h"
#include "store/live_query.h"

namespace korvane::store::firestore {

// The documents of `collection` under `ids` that exist; the missing ones are
// left out.
QFuture<StoreResult<QList<DocumentData>>> batchGet(std::shared_ptr<Client> client,
                                                   const QString& collection,
                                                   const QStringList& ids);

}  // namespace korvane::store::firestore
