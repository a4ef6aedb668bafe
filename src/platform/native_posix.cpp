#include "platform/native_services.h"

namespace korvane::platform::native {

bool isWindows() { return false; }

// No code-signature scheme for executables here: refuse, so that nothing
// downloaded is ever started unchecked.
std::wstring startSignedProgram(const std::wstring&, const std::wstring&,
                                const std::vector<std::wstring>&, const std::wstring&) {
    return L"code signatures cannot be checked on this system";
}

}  // namespace korvane::platform::native
