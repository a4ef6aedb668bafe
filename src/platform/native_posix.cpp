#include <sys/stat.h>

#include "platform/native_services.h"

#if defined(KORVANE_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace korvane::platform::native {

namespace {

// File names are UTF-8 here, as Qt writes them; wchar_t holds whole code points.
std::string utf8(const std::wstring& text) {
    std::string out;
    for (const wchar_t wc : text) {
        const auto c = static_cast<char32_t>(wc);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

bool isWindows() { return false; }

// No code-signature scheme for executables here: refuse, so that nothing
// downloaded is ever started unchecked.
std::wstring startSignedProgram(const std::wstring&, const std::wstring&,
                                const std::vector<std::wstring>&, const std::wstring&) {
    return L"code signatures cannot be checked on this system";
}

SecretFileAccess secretFileAccess(const std::wstring&, int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return SecretFileAccess::Unknown;
    if (info.st_mode & (S_IRGRP | S_IROTH)) return SecretFileAccess::OthersMayRead;
    return SecretFileAccess::OwnerOnly;
}

std::wstring ownerOnlyHint() { return L"chmod 600"; }

std::optional<FileIdentity> fileIdentity(const std::wstring& path) {
    struct stat info {};
    if (::stat(utf8(path).c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
}

// A dangling link counts as taken: a new file is never written through it.
bool pathTaken(const std::wstring& path) {
    struct stat info {};
    return ::lstat(utf8(path).c_str(), &info) == 0;
}

FontConfigurationLoader fontConfigurationLoader() {
#if defined(KORVANE_HAVE_FONTCONFIG)
    // fontconfig keeps the first configuration loaded for the process; Qt's
    // font database then finds it ready.
    return [] { FcInit(); };
#else
    return nullptr;
#endif
}

}  // namespace korvane::platform::native
