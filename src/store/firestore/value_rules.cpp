#include "store/firestore/value_rules.h"

#include <functional>
#include <string>
#include <unordered_map>

#include "firestore_subset.pb.h"

namespace korvane::store::firestore {

namespace {

namespace v1 = ::google::firestore::v1;

// The service's range of times: 0001-01-01T00:00:00Z to 9999-12-31T23:59:59.999999999Z.
constexpr qint64 kMinSeconds = -62135596800;
constexpr qint64 kMaxSeconds = 253402300799;
// Value.geo_point_value, not declared in our messages.
constexpr int kGeoPointField = 8;

QString kindName(int kindField, int firstUnknownField) {
    if (kindField == v1::Value::kReferenceValueFieldNumber)
        return QStringLiteral("reference_value");
    if (kindField == v1::Value::kBytesValueFieldNumber) return QStringLiteral("bytes_value");
    if (firstUnknownField == kGeoPointField) return QStringLiteral("geo_point_value");
    if (firstUnknownField != 0) return QStringLiteral("field %1").arg(firstUnknownField);
    return QStringLiteral("value_type not set");
}

// Looks names up by their bytes without making a std::string of them.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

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
    return Value(QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanos / 1000000));
}

QString fieldName(std::string_view utf8) {
    constexpr size_t kMostNames = 1024;
    thread_local std::unordered_map<std::string, QString, NameHash, std::equal_to<>> known;
    if (const auto it = known.find(utf8); it != known.end()) return it->second;
    QString name = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    if (known.size() < kMostNames) known.emplace(std::string(utf8), name);
    return name;
}

}  // namespace korvane::store::firestore
