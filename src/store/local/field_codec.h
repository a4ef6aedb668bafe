#pragma once

#include <QByteArray>
#include <QHash>

#include "store/value.h"

namespace korvane::store::local {

// The stored form of a document's fields: a compact tagged binary encoding
// that keeps every value's kind exactly (1 and 1.0, -0.0, NaN).
QByteArray encodeFields(const Fields& fields);

// Lets the records of one read share their field names' texts instead of
// allocating the same names for every document.
class FieldNames {
public:
    QString name(const char* utf8, qsizetype size);

private:
    QHash<QByteArray, QString> m_names;
};

// Fails with "Unrecognized type: <tag>" for a kind this build does not know,
// and with DATA_LOSS for a truncated or otherwise damaged record.
StoreResult<Fields> decodeFields(const char* data, qsizetype size, FieldNames* names = nullptr);

// A byte string whose memcmp order is the store's value order and whose
// equality is the store's equality (1 == 1.0, -0.0 == 0.0, NaN == NaN), so
// one index serves both ordered and equality reads.
QByteArray orderKey(const Value& value);

}  // namespace korvane::store::local
