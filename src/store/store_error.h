#pragma once

#include <QString>
#include <expected>

namespace korvane::store {

// The gRPC status codes; the embedded store uses the same ones.
enum class StatusCode {
    Ok = 0,
    Cancelled = 1,
    Unknown = 2,
    InvalidArgument = 3,
    DeadlineExceeded = 4,
    NotFound = 5,
    AlreadyExists = 6,
    PermissionDenied = 7,
    ResourceExhausted = 8,
    FailedPrecondition = 9,
    Aborted = 10,
    OutOfRange = 11,
    Unimplemented = 12,
    Internal = 13,
    Unavailable = 14,
    DataLoss = 15,
    Unauthenticated = 16,
};

QString statusName(StatusCode code);  // "UNAVAILABLE", ...

struct StoreError {
    StatusCode code = StatusCode::Unknown;
    QString message;  // the store's own detail, for standard error and diagnostics
    // The message is one of this program's own texts, written for the user
    // ("Firestore hasn't been initialized. ..."): shown as it is.
    bool ownText = false;

    // What the user reads after a message's lead-in: one short sentence with
    // the status name, e.g. "The document store could not be reached
    // (UNAVAILABLE)". The store's detail is left out: it is long, technical
    // and may name hosts and addresses.
    QString text() const;
    // The status name and the store's detail, e.g.
    // "UNAVAILABLE: failed to connect to all addresses".
    QString detail() const;
};

template <typename T>
using StoreResult = std::expected<T, StoreError>;

inline std::unexpected<StoreError> storeError(StatusCode code, QString message) {
    return std::unexpected(StoreError{code, std::move(message)});
}

// An error whose message the user reads as it is.
inline std::unexpected<StoreError> ownStoreError(StatusCode code, QString message) {
    return std::unexpected(StoreError{code, std::move(message), true});
}

}  // namespace korvane::store
