#pragma once

// The Windows calls behind WindowsPlatform (platform_windows.cpp), in plain
// C++ with the Windows headers only, so that platform_win32.cpp and
// termination_win32.cpp also build on their own with a cross compiler and
// run under a Windows API without Qt (scripts/test-windows).

#include <optional>
#include <string>
#include <vector>

#include "platform/file_facts.h"

namespace korvane::platform::win32 {

// Opens `path` denying writes, checks that it carries a valid code signature
// whose signer certificate names `expectedSigner`, starts it from that state
// with `arguments` in `workingDirectory`, and only then lets the file go.
// Empty when the program was started; otherwise why it was not.
std::wstring startSignedProgram(const std::wstring& path, const std::wstring& expectedSigner,
                                const std::vector<std::wstring>& arguments,
                                const std::wstring& workingDirectory);

// Who may read the file at `path`, by its access list.
SecretFileAccess secretFileAccess(const std::wstring& path);

// Nothing when `path` cannot be looked at.
std::optional<FileIdentity> fileIdentity(const std::wstring& path);

// Whether anything is already at `path`; names compare without regard to case.
bool pathTaken(const std::wstring& path);

// Calls `request` once, on a thread the system starts, when the console asks
// the program to end.
void watchTerminationRequests(void (*request)());

}  // namespace korvane::platform::win32
