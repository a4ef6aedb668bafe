#include "store/store_error.h"

#include <array>

namespace korvane::store {

QString statusName(StatusCode code) {
    static const std::array<const char*, 17> names = {
        "OK",        "CANCELLED",           "UNKNOWN",       "INVALID_ARGUMENT",
        "DEADLINE_EXCEEDED", "NOT_FOUND",   "ALREADY_EXISTS", "PERMISSION_DENIED",
        "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION", "ABORTED", "OUT_OF_RANGE",
        "UNIMPLEMENTED", "INTERNAL",        "UNAVAILABLE",   "DATA_LOSS",
        "UNAUTHENTICATED"};
    const auto i = static_cast<int>(code);
    if (i < 0 || i >= int(names.size())) return QStringLiteral("STATUS_%1").arg(i);
    return QString::fromLatin1(names[size_t(i)]);
}

QString StoreError::text() const {
    if (message.isEmpty()) return statusName(code);
    return statusName(code) + QStringLiteral(": ") + message;
}

}  // namespace korvane::store
