#pragma once

#include "store/firestore/firestore_codec.h"

namespace korvane::store::firestore {

// Makes `query` keep the documents whose `field` equals `value`; null and NaN
// go through the service's own unary tests, which is the only way it takes them.
void whereEquals(v1::StructuredQuery* query, const QString& field, const Value& value);

}  // namespace korvane::store::firestore
