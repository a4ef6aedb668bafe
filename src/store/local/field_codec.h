#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <string_view>

#include "store/order_key.h"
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

// The UTF-8 of the text a read makes of stored text bytes: the bytes
// themselves where they are UTF-8 already, otherwise the text as fromUtf8
// reads them (with replacement characters, and without a leading byte-order
// mark) made UTF-8 again in `scratch`.
QByteArrayView textAsRead(std::string_view stored, QByteArray& scratch);

// One value of a stored record as it is stored: its kind's tag, then its
// bytes. Made by recordEntries() of a record it has checked whole, and valid
// as long as the record's bytes are.
class StoredValue {
public:
    StoredValue() = default;
    StoredValue(const char* data, qsizetype size) : m_bytes(data, size_t(size)) {}

    std::string_view bytes() const { return m_bytes; }
    bool isText() const;
    // A text's stored bytes: UTF-8 as this program writes it, but any bytes
    // for a record from elsewhere (a read makes them a text as fromUtf8 does).
    std::string_view textBytes() const;
    bool isInteger() const;
    qint64 integer() const;
    // Null, a boolean, a number or a time: a few bytes of a fixed size.
    bool isScalar() const;
    // The value as decodeFields reads it.
    Value value() const;
    // orderKey(value()) appended to `out`, without making a text's value.
    void appendOrderKey(QByteArray& out) const;

private:
    std::string_view m_bytes;
};

struct StoredEntry {
    std::string_view name;  // as stored, see StoredValue::textBytes
    StoredValue value;
};

// The top-level entries of a record into `entries` (cleared first), as they
// are stored, after checking the record whole: it fails exactly where and as
// decodeFields fails, nested values included. Completes with whether the
// names are plain: all ASCII and in order, so none is repeated. Otherwise a
// name may come twice (the last one counts, as in decodeFields) or be bytes
// that read as another name's text.
StoreResult<bool> recordEntries(const char* data, qsizetype size, QList<StoredEntry>& entries);

// The record `data` with `changes` written over it: each field not named in
// `changes` keeps its stored bytes verbatim (whatever text they hold), each
// named one is encoded afresh. Fails as decodeFields does on a damaged or
// unknown record.
StoreResult<QByteArray> spliceFields(const char* data, qsizetype size, const Fields& changes);

// The order keys of the field index (store/order_key.h).
using store::numberOfOrderKey;
using store::orderKey;

}  // namespace korvane::store::local
