#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

#include "store/shared_texts.h"
#include "store/value.h"

namespace korvane::store::local {

// The stored form of a document's fields: a compact tagged binary encoding
// that keeps every value's kind exactly (1 and 1.0, -0.0, NaN), sealed with
// a checksum.
QByteArray encodeFields(const Fields& fields);

// Reads records of the current form and of the earlier one without a
// checksum. Fails with "Unrecognized type: <tag>" for a kind this build does
// not know, and with DATA_LOSS for a truncated or otherwise damaged record
// (a checksum that does not match included). The records
// of one read pass the same `texts`, so that names and repeated values share.
StoreResult<Fields> decodeFields(const char* data, qsizetype size, SharedTexts* texts = nullptr);
// The same, appending the fields to `block` in name order (see
// Fields::fromStretch) instead; completes with how many. On failure `block`
// is left as it was.
StoreResult<qsizetype> decodeFieldsInto(const char* data, qsizetype size, SharedTexts* texts,
                                        QList<Fields::Entry>& block);

// The record `data` with `changes` written over it: each field not named in
// `changes` keeps its stored bytes verbatim (whatever text they hold), each
// named one is encoded afresh. Fails as decodeFields does on a damaged or
// unknown record.
StoreResult<QByteArray> spliceFields(const char* data, qsizetype size, const Fields& changes);

// A byte string whose memcmp order is the store's value order and whose
// equality is the store's equality (1 == 1.0, -0.0 == 0.0, NaN == NaN), so
// one index serves both ordered and equality reads.
QByteArray orderKey(const Value& value);
// The number an order key of a number stands for; nothing for any other key.
std::optional<Value> numberOfOrderKey(QByteArrayView key);

}  // namespace korvane::store::local
