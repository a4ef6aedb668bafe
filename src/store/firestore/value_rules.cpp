#include "store/firestore/value_rules.h"

#include <algorithm>
#include <limits>

#include "firestore_subset.pb.h"
#include "store/shared_texts.h"

namespace korvane::store::firestore {

namespace {

namespace v1 = ::google::firestore::v1;

// The service's range of times: 0001-01-01T00:00:00Z to 9999-12-31T23:59:59.999999999Z.
constexpr qint64 kMinSeconds = -62135596800;
constexpr qint64 kMaxSeconds = 253402300799;
// Value.geo_point_value, not declared in our messages.
constexpr int kGeoPointField = 8;

QString kindName(int kindField, int firstUnknownField) {
    // A kind that was set is named before any unknown field: a reference sent along with field 8
    // gives reference_value, not geo_point_value.
    if (kindField == v1::Value::kReferenceValueFieldNumber)
        return QStringLiteral("reference_value");
    if (kindField == v1::Value::kBytesValueFieldNumber) return QStringLiteral("bytes_value");
    if (firstUnknownField == kGeoPointField) return QStringLiteral("geo_point_value");
    if (firstUnknownField != 0) return QStringLiteral("field %1").arg(firstUnknownField);
    return QStringLiteral("value_type not set");
}

}  // namespace

std::unexpected<StoreError> unrecognizedKind(int kindField, int firstUnknownField) {
    return ownStoreError(StatusCode::InvalidArgument, QStringLiteral("Unrecognized type: ") +
                                                          kindName(kindField, firstUnknownField));
}

StoreResult<Value> timeValue(qint64 seconds, qint32 nanos) {
    if (seconds < kMinSeconds || seconds > kMaxSeconds || nanos < 0 || nanos > 999999999)
        return storeError(StatusCode::InvalidArgument,
                          QStringLiteral("Invalid timestamp: %1 s %2 ns").arg(seconds).arg(nanos));
    // Qt::LocalTime: shown in the user's time, as the store promises.
    return Value(QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanos / 1000000), nanos % 1000000);
}

qint64 updateTimeNanos(qint64 seconds, qint32 nanos) {
    constexpr qint64 kPerSecond = 1000000000;
    constexpr qint64 kHighest = std::numeric_limits<qint64>::max();
    constexpr qint64 kLowest = std::numeric_limits<qint64>::min();
    const qint64 n = std::clamp<qint64>(nanos, 0, kPerSecond - 1);
    if (seconds > (kHighest - n) / kPerSecond) return kHighest;
    if (seconds < kLowest / kPerSecond + 1) return kLowest;
    return seconds * kPerSecond + n;
}

QString fieldName(std::string_view utf8) {
    // One table per thread needs no lock, and it lasts until the thread ends.
    thread_local SharedTexts names;
    return names.name(utf8);
}

}  // namespace korvane::store::firestore
