#pragma once

// The operating-system calls behind the platform layer, in plain C++ so that
// each OS's file builds on its own (the Windows one without Qt). One file per
// OS defines them: native_posix.cpp or platform_win32.cpp; native_files.cpp
// holds what both share.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::platform::native {

bool isWindows();

// Opens `path` denying writes, checks that it carries a valid code signature
// whose signer certificate names `expectedSigner`, starts it from that state
// with `arguments` in `workingDirectory`, and only then lets the file go.
// Empty when the program was started; otherwise why it was not.
std::wstring startSignedProgram(const std::wstring& path, const std::wstring& expectedSigner,
                                const std::vector<std::wstring>& arguments,
                                const std::wstring& workingDirectory);

// Who may read a file that holds a secret.
enum class SecretFileAccess {
    OwnerOnly,      // its owner or this program's user, the system and administrators only
    OthersMayRead,  // some other user or group may read it
    Unknown,        // not a plain file, or its permissions cannot be read
};
// `descriptor` is the file opened for reading from `path`. POSIX looks at the
// open file's mode, so the answer is about what is read; Windows reads the
// access list of `path`.
SecretFileAccess secretFileAccess(const std::wstring& path, int descriptor);
// How a user lets only the owner read a file, for a refusal's message.
std::wstring ownerOnlyHint();

// What tells one file from another: the same while a file stays in place,
// different once it was deleted or replaced. Nothing when `path` cannot be
// looked at.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
std::optional<FileIdentity> fileIdentity(const std::wstring& path);

// `name` in `folder`, or "name (1).ext", "name (2).ext", ... when that file,
// or its partner ending in `partnerSuffix`, is already there. Names compare
// as the file system does (without regard to case on Windows).
std::wstring freeFilePath(const std::wstring& folder, const std::wstring& name,
                          const std::wstring& partnerSuffix);
// Whether anything, a dangling link included, is already at `path`.
bool pathTaken(const std::wstring& path);

// The work of reading the system's font configuration ahead of its first use,
// or nullptr where there is none to read early.
using FontConfigurationLoader = void (*)();
FontConfigurationLoader fontConfigurationLoader();

}  // namespace korvane::platform::native
