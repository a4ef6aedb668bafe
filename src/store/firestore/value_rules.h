#pragma once

// What every decoder of the server's values shares, so that a value reads
// the same and fails with the same text whichever way its bytes were parsed.

#include <QString>
#include <string_view>

#include "store/value.h"

namespace korvane::store::firestore {

// Fails with "Unrecognized type: <kind>" for a value the store cannot keep:
// `kindField` is the Value field that set a kind we do not keep (references,
// bytes), or 0 when no declared kind was set; then `firstUnknownField` is the
// first field our messages do not declare (a geo point or a kind newer than
// this client), or 0 when there was none.
std::unexpected<StoreError> unrecognizedKind(int kindField, int firstUnknownField);

// A time in the service's range, as local time.
StoreResult<Value> timeValue(qint64 seconds, qint32 nanos);

// A document's update time in nanoseconds since 1970, as DocumentData keeps
// it. Times past what 64 bits of nanoseconds hold (before 1677, after 2262)
// are clamped to its ends; nanoseconds outside 0..999,999,999 are clamped
// to that range.
qint64 updateTimeNanos(qint64 seconds, qint32 nanos);

// The same few field names come with every document of a read: one shared
// text per name (per decoding thread) instead of a copy in each document.
// `utf8` must be valid UTF-8.
QString fieldName(std::string_view utf8);

}  // namespace korvane::store::firestore
