// Windows calls of the platform layer. Plain C++ with the Windows headers
// only, so this file also builds on its own with a cross compiler.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The trust headers need windows.h first.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <string>

#include "platform/native_services.h"

namespace korvane::platform::native {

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

}  // namespace

bool isWindows() { return true; }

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

}  // namespace korvane::platform::native
