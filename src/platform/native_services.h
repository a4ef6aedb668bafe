#pragma once

// The operating-system calls behind the platform layer, in plain C++ so that
// each OS's file builds on its own (the Windows one without Qt). One file per
// OS defines them: native_posix.cpp or platform_win32.cpp.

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

}  // namespace korvane::platform::native
