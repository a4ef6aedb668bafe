// The Windows calls of WindowsPlatform (see win32_calls.h).
#ifndef UNICODE
#define UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The trust and security headers need windows.h first.
#include <aclapi.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32_calls.h"

namespace korvane::platform::win32 {

namespace {

std::wstring hexCode(LONG code) {
    wchar_t buf[16];
    std::swprintf(buf, sizeof buf / sizeof buf[0], L"0x%08lX", static_cast<unsigned long>(code));
    return buf;
}

// The simple display name (usually the CN) of the first signer's certificate
// held in a completed verification's state.
std::wstring signerName(HANDLE stateData) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(stateData);
    if (!provider) return {};
    CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (!signer) return {};
    CRYPT_PROVIDER_CERT* cert = WTHelperGetProvCertFromChain(signer, 0);
    if (!cert || !cert->pCert) return {};
    const DWORD size =
        CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    if (size <= 1) return {};
    std::wstring name(size, L'\0');
    CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), size);
    name.resize(size - 1);  // drop the terminating zero
    return name;
}

// Checks the signature of the file behind `file` (open, writes denied).
std::wstring verifyOpenFile(HANDLE file, const std::wstring& path,
                            const std::wstring& expectedSigner) {
    WINTRUST_FILE_INFO info{};
    info.cbStruct = sizeof info;
    info.pcwszFilePath = path.c_str();
    info.hFile = file;  // what is checked is what stays open

    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &info;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    std::wstring refusal;
    if (status != ERROR_SUCCESS) {
        refusal = status == TRUST_E_NOSIGNATURE
                      ? std::wstring(L"the installer is not signed")
                      : L"the installer's signature is not valid (" + hexCode(status) + L")";
    } else {
        const std::wstring name = signerName(data.hWVTStateData);
        if (name.empty())
            refusal = L"the installer's signer could not be read";
        else if (name != expectedSigner)
            refusal =
                L"the installer is signed by \"" + name + L"\", not by the expected publisher";
    }

    // Releases the state the verification kept for the signer lookup.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return refusal;
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');  // before the closing quote
    out.push_back(L'"');
    return out;
}

// The account this program runs as, or empty when it cannot be read.
std::vector<BYTE> runningUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    const bool read = size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!read) return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* start = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(start, start + GetLengthSid(sid));
}

}  // namespace

std::wstring startSignedProgram(const std::wstring& path, const std::wstring& expectedSigner,
                                const std::vector<std::wstring>& arguments,
                                const std::wstring& workingDirectory) {
    if (expectedSigner.empty()) return L"no installer publisher is configured";

    // Shared for reading only: until it is closed nobody can write, rename or
    // delete the file, so the program started is the one whose signature was
    // checked. Starting it needs only read and execute access.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return L"the installer could not be opened (" + hexCode(LONG(GetLastError())) + L")";

    std::wstring refusal = verifyOpenFile(file, path, expectedSigner);
    if (refusal.empty()) {
        std::wstring commandLine = quoted(path);
        for (const std::wstring& a : arguments) commandLine += L" " + quoted(a);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup,
                           &process)) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        } else {
            refusal =
                L"the installer could not be started (" + hexCode(LONG(GetLastError())) + L")";
        }
    }
    CloseHandle(file);
    return refusal;
}

SecretFileAccess secretFileAccess(const std::wstring& path) {
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &access, nullptr, &descriptor) != ERROR_SUCCESS)
        return SecretFileAccess::Unknown;
    const std::unique_ptr<void, decltype(&LocalFree)> release(descriptor, LocalFree);
    if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
        return SecretFileAccess::Unknown;
    // No access list at all lets everyone in.
    if (!access) return SecretFileAccess::OthersMayRead;
    constexpr ACCESS_MASK reading = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL | MAXIMUM_ALLOWED;
    // A file made by an elevated program belongs to the administrators; the
    // user's own entry on it is still the user's.
    std::vector<BYTE> user = runningUser();
    for (WORD i = 0; i < access->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(access, i, &entry)) return SecretFileAccess::Unknown;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // Entries that only pass on to new files, and denials, let no one read
        // this file; a denial is not weighed against a grant, so a grant to
        // others is refused even where a denial would stop it.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if (!(allowed->Mask & reading)) continue;
        PSID who = const_cast<DWORD*>(&allowed->SidStart);
        if ((owner && EqualSid(who, owner)) || (!user.empty() && EqualSid(who, user.data())) ||
            IsWellKnownSid(who, WinLocalSystemSid) ||
            IsWellKnownSid(who, WinBuiltinAdministratorsSid))
            continue;
        return SecretFileAccess::OthersMayRead;
    }
    return SecretFileAccess::OwnerOnly;
}

std::optional<FileIdentity> fileIdentity(const std::wstring& path) {
    // Attributes only, sharing everything: no open of the file is disturbed.
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!read) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Names compare as the file system does, without regard to case.
bool pathTaken(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace korvane::platform::win32
