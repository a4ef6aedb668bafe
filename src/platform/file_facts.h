#pragma once

// What each system's calls tell about a file, in plain C++ as they fill it in.

#include <cstdint>

namespace korvane::platform {

// What tells one file from another: the same while a file stays in place,
// different once it was deleted or replaced.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Who may read a file that holds a secret.
enum class SecretFileAccess {
    OwnerOnly,      // its owner or this program's user, the system and administrators only
    OthersMayRead,  // some other user or group may read it
    Unknown,        // not a plain file, or its permissions cannot be read
};

}  // namespace korvane::platform
