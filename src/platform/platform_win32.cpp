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

}  // namespace

bool isWindows() { return true; }

std::wstring verifyCodeSignature(const std::wstring& path, const std::wstring& expectedSigner) {
    if (expectedSigner.empty()) return L"no installer publisher is configured";

    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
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

}  // namespace korvane::platform::native
