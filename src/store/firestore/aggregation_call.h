#pragma once

// The RunAggregationQuery call: a count and sums over one collection,
// counted by the service from its index.

#include <QFuture>
#include <memory>

#include "store/aggregate.h"
#include "store/firestore/firestore_client.h"

namespace korvane::store::firestore {

QFuture<StoreResult<AggregateResult>> runAggregation(std::shared_ptr<Client> client,
                                                     const QString& collection,
                                                     const AggregateQuery& query);

}  // namespace korvane::store::firestore
