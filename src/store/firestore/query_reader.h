#pragma once

// The RunQuery call: documents decoded on the gRPC thread as they arrive,
// the list handed to the owner thread when the stream ends.

#include <QFuture>
#include <QList>
#include <functional>
#include <memory>

#include "store/firestore/firestore_client.h"
#include "store/live_query.h"

namespace korvane::store::firestore {

// What becomes of the documents of a read that ended well, on the gRPC
// thread: ordering, checking.
using QueryFinish = std::function<StoreResult<QList<DocumentData>>(QList<DocumentData>)>;

// Runs `request` (its parent set here) and completes with `finish`'s result,
// or with the call's error.
QFuture<StoreResult<QList<DocumentData>>> runQuery(std::shared_ptr<Client> client,
                                                   ::google::firestore::v1::RunQueryRequest request,
                                                   QueryFinish finish);

}  // namespace korvane::store::firestore
