#pragma once

// The operating-system calls behind the platform layer, in plain C++ so that
// each OS's file builds on its own (the Windows one without Qt). One file per
// OS defines them: native_posix.cpp or platform_win32.cpp.

#include <string>

namespace korvane::platform::native {

bool isWindows();

// Empty when `path` carries a valid code signature whose signer certificate
// names `expectedSigner`; otherwise why the file was refused.
std::wstring verifyCodeSignature(const std::wstring& path, const std::wstring& expectedSigner);

}  // namespace korvane::platform::native
