/*
 * Puts a StoreError into words, for the user and for diagnostics. text() pairs a fixed sentence
 * for the code with the status name, or gives the message alone when ownText is set; detail()
 * pairs the status name with the message. A code outside the enum still gets a name and a
 * sentence.
 */
#include "store/store_error.h"

#include <array>

namespace korvane::store {

QString statusName(StatusCode code) {
    // The place in the list is the code's number, so the order must follow StatusCode: 5 gives
    // NOT_FOUND.
    static const std::array<const char*, 17> names = {
        "OK",        "CANCELLED",           "UNKNOWN",       "INVALID_ARGUMENT",
        "DEADLINE_EXCEEDED", "NOT_FOUND",   "ALREADY_EXISTS", "PERMISSION_DENIED",
        "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION", "ABORTED", "OUT_OF_RANGE",
        "UNIMPLEMENTED", "INTERNAL",        "UNAVAILABLE",   "DATA_LOSS",
        "UNAUTHENTICATED"};
    const auto i = static_cast<int>(code);
    // A number cast to StatusCode may lie outside 0 to 16; 17 becomes STATUS_17 instead of reading
    // past the array.
    if (i < 0 || i >= int(names.size())) return QStringLiteral("STATUS_%1").arg(i);
    return QString::fromLatin1(names[size_t(i)]);
}

namespace {

QString summary(StatusCode code) {
    switch (code) {
        case StatusCode::Cancelled:
            return QStringLiteral("The document store request was cancelled");
        case StatusCode::InvalidArgument:
            return QStringLiteral("The document store refused the request");
        case StatusCode::DeadlineExceeded:
            return QStringLiteral("The document store did not answer in time");
        case StatusCode::NotFound:
            return QStringLiteral("The record is no longer in the document store");
        case StatusCode::AlreadyExists:
            return QStringLiteral("The record already exists in the document store");
        case StatusCode::PermissionDenied:
            return QStringLiteral("The document store denied access");
        case StatusCode::ResourceExhausted:
            return QStringLiteral("The document store is over its limits, try again later");
        case StatusCode::FailedPrecondition:
            return QStringLiteral("The document store cannot do this in its current state");
        case StatusCode::Aborted:
            return QStringLiteral(
                "The document store stopped the request on a conflict, try again");
        case StatusCode::OutOfRange:
            return QStringLiteral("The document store refused a value out of range");
        case StatusCode::Unimplemented:
            return QStringLiteral("The document store does not support this request");
        case StatusCode::Internal:
            return QStringLiteral("The document store had an internal error");
        case StatusCode::Unavailable:
            return QStringLiteral("The document store could not be reached");
        case StatusCode::DataLoss:
            return QStringLiteral("The document store's data is damaged");
        case StatusCode::Unauthenticated:
            return QStringLiteral("The document store did not accept the sign-in");
        case StatusCode::Ok:
        case StatusCode::Unknown:
            break;
    }
    // Ok, Unknown and numbers outside the enum end here. As the switch has no default label, a
    // compiler can warn when a new code lacks its case.
    return QStringLiteral("The document store failed");
}

}  // namespace

QString StoreError::text() const {
    // The code plays no part here, so an own text that is empty stays empty.
    if (ownText) return message;
    return summary(code) + QStringLiteral(" (") + statusName(code) + QLatin1Char(')');
}

QString StoreError::detail() const {
    // Without a message the name stands alone, with no colon left hanging.
    if (message.isEmpty()) return statusName(code);
    return statusName(code) + QStringLiteral(": ") + message;
}

}  // namespace korvane::store
