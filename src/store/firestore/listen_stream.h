#pragma once

// A live query over Firestore's Listen stream: one stream per query, opened
// again by itself with back-off when it breaks.

#include <QString>
#include <memory>

#include "store/firestore/firestore_client.h"
#include "store/live_query.h"

namespace korvane::store::firestore {

// The documents of `collection` that hold `field`, live (see ListenCallbacks).
// Responses are read and compared with the set last handed on on gRPC
// threads; only real changes reach the thread that opened the client.
Listening listenToCollection(std::shared_ptr<Client> client, const QString& collection,
                             const QString& field, ListenCallbacks callbacks);

}  // namespace korvane::store::firestore
