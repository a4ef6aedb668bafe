#pragma once

// Conversion between the store's values and Firestore's wire messages. Pure
// functions without I/O, shared by the gRPC client, its tests, the benchmark
// and the fuzz target.

#include <QList>
#include <QString>

#include "firestore_subset.pb.h"
#include "store/backend.h"

namespace korvane::store::firestore {

namespace v1 = ::google::firestore::v1;

void encodeValue(const Value& value, v1::Value* out);
void encodeFields(const Fields& fields, google::protobuf::Map<std::string, v1::Value>* out);

// Fails with "Unrecognized type: <kind>" for a kind the store does not keep
// (bytes, references, geo points, a value with no kind set or a kind newer
// than this client).
StoreResult<Value> decodeValue(const v1::Value& value);
// The document's id is the last segment of its resource name.
StoreResult<DocumentData> decodeDocument(const v1::Document& document);

// A field name as a field path: simple names stay as they are, any other is
// quoted in back-quotes so that dots and spaces are not read as nesting.
std::string fieldPath(const QString& name);

// Keeps the documents that hold `field` and sorts them by its value in the
// store's order, ties by document id; the server's own order is not trusted.
void orderByField(QList<DocumentData>& documents, const QString& field);

}  // namespace korvane::store::firestore
