// File naming shared by every system; whether a name is taken is asked of the
// system (pathTaken), which knows how its names compare.
#include "platform/native_services.h"

namespace korvane::platform::native {

namespace {

bool isSeparator(wchar_t c) { return c == L'/' || (isWindows() && c == L'\\'); }

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty() || isSeparator(folder.back())) return folder + name;
    return folder + (isWindows() ? L'\\' : L'/') + name;
}

}  // namespace

std::wstring freeFilePath(const std::wstring& folder, const std::wstring& name,
                          const std::wstring& partnerSuffix) {
    // "setup.exe" -> "setup" and ".exe"; a leading dot starts no suffix.
    const std::size_t dot = name.rfind(L'.');
    const bool split = dot != std::wstring::npos && dot > 0;
    const std::wstring base = split ? name.substr(0, dot) : name;
    const std::wstring suffix = split ? name.substr(dot) : std::wstring();
    std::wstring candidate = name;
    for (unsigned n = 1;; ++n) {
        const std::wstring path = joined(folder, candidate);
        if (!pathTaken(path) && !pathTaken(path + partnerSuffix)) return path;
        candidate = base + L" (" + std::to_wstring(n) + L")" + suffix;
    }
}

}  // namespace korvane::platform::native
