// The platform layer's Windows calls, run on a Windows API (Wine on the build
// machine). scripts/test-windows builds this with the cross compiler and puts
// beside it: unsigned.exe (the stub installer), signed.exe (signed for
// "installerSigner" by a test root), signed-by-other.exe (same root, another
// name), test-root.cer (that root), installer_stub.exe, and two key files
// whose mode stands for an access list under Wine.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
// The security headers need windows.h first.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <wincrypt.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32_calls.h"

namespace korvane::platform::win32 {

namespace {

namespace fs = std::filesystem;

const std::wstring kSigner = L"installerSigner";

fs::path dataFolder() {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
    return fs::path(self).parent_path();
}

std::string utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

// A fresh folder under the system's temporary folder, gone afterwards.
class TempFolder {
public:
    TempFolder() {
        // A name nobody holds yet: process numbers come round again.
        static unsigned counter = 0;
        do {
            m_path = fs::temp_directory_path() /
                     (L"korvane-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(++counter));
        } while (!CreateDirectoryW(m_path.c_str(), nullptr) &&
                 GetLastError() == ERROR_ALREADY_EXISTS);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // The Windows form of the path of `name` inside the folder.
    std::wstring operator/(const std::wstring& name) const { return (m_path / name).wstring(); }
    std::wstring path() const { return m_path.wstring(); }

private:
    fs::path m_path;
};

std::wstring copyIn(const TempFolder& folder, const std::wstring& data, const std::wstring& as) {
    const std::wstring to = folder / as;
    EXPECT_TRUE(CopyFileW((dataFolder() / data).c_str(), to.c_str(), TRUE)) << utf8(to);
    return to;
}

void writeFile(const std::wstring& path, const std::string& bytes) {
    std::ofstream(fs::path(path), std::ios::binary) << bytes;
}

std::string readFile(const std::wstring& path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Waits for `done` with a generous limit, for work another process does.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 1200; ++i) {
        if (done()) return true;
        Sleep(50);
    }
    return done();
}

bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The lines the stub installer wrote: the arguments it was started with.
std::vector<std::wstring> reportLines(const std::wstring& report) {
    const std::string bytes = readFile(report);
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    std::vector<std::wstring> lines;
    for (std::size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The test root in the current user's trusted roots for as long as it lives.
class TrustedTestRoot {
public:
    TrustedTestRoot() {
        const std::string der = readFile((dataFolder() / L"test-root.cer").wstring());
        m_store =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
        if (m_store && !CertAddEncodedCertificateToStore(
                           m_store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                           DWORD(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, &m_root))
            m_root = nullptr;
    }
    ~TrustedTestRoot() {
        if (m_root) CertDeleteCertificateFromStore(m_root);  // also frees it
        if (m_store) CertCloseStore(m_store, 0);
    }
    bool added() const { return m_root != nullptr; }

private:
    HCERTSTORE m_store = nullptr;
    PCCERT_CONTEXT m_root = nullptr;
};

// Starts the copied installer as the update does, asking it to report to `report`.
std::wstring start(const std::wstring& installer, const std::wstring& signer,
                   const std::wstring& report, const std::wstring& folder) {
    return startSignedProgram(installer, signer,
                              {report, L"two words", L"say \"yes\"", L"C:\\end\\"}, folder);
}

TEST(InstallerCheck, RefusesAnUnsignedInstaller) {
    TempFolder folder;
    const std::wstring installer = copyIn(folder, L"unsigned.exe", L"setup.exe");
    EXPECT_EQ(utf8(start(installer, kSigner, folder / L"report", folder.path())),
              "the installer is not signed");
    EXPECT_FALSE(exists(folder / L"report"));
}

TEST(InstallerCheck, RefusesASignatureWhoseRootIsNotTrusted) {
    if (underWine())
        GTEST_SKIP() << "Wine's WinVerifyTrust passes a chain that ends short of a trusted root: "
                        "the signer's chain reports CERT_TRUST_IS_PARTIAL_CHAIN, yet its "
                        "Authenticode policy (CertVerifyCertificateChainPolicy) finds no error";
    TempFolder folder;
    const std::wstring installer = copyIn(folder, L"signed.exe", L"Korvane Setup.exe");
    const std::string refusal = utf8(start(installer, kSigner, folder / L"report", folder.path()));
    EXPECT_EQ(refusal.rfind("the installer's signature is not valid (0x", 0), 0u) << refusal;
    EXPECT_FALSE(exists(folder / L"report"));
}

// The test root trusted, and a fresh folder for the installers.
class TrustedInstallerCheck : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.added()) << "the test root could not be trusted"; }
    TrustedTestRoot root;
    TempFolder folder;
};

TEST_F(TrustedInstallerCheck, StartsAnInstallerSignedUnderATrustedRoot) {
    const std::wstring installer = copyIn(folder, L"signed.exe", L"Korvane Setup.exe");
    const std::wstring report = folder / L"report";
    ASSERT_EQ(utf8(start(installer, kSigner, report, folder.path())), "");
    ASSERT_TRUE(eventually([&] { return exists(report); })) << "the installer never ran";
    // Every argument arrives as given, through the command line's quoting.
    const std::vector<std::wstring> expected{report, L"two words", L"say \"yes\"", L"C:\\end\\"};
    EXPECT_EQ(reportLines(report), expected);
}

TEST_F(TrustedInstallerCheck, RefusesWhatTheTrustedRootDidNotVouchFor) {
    // One byte of the program changed after signing.
    const std::wstring tampered = copyIn(folder, L"signed.exe", L"tampered.exe");
    std::string bytes = readFile(tampered);
    bytes[bytes.size() / 4] ^= 0x01;
    writeFile(tampered, bytes);

    struct Case {
        const char* what;
        std::wstring installer;
        std::wstring signer;
        std::string refusalStart;
    };
    const Case cases[] = {
        // TRUST_E_BAD_DIGEST
        {"changed after signing", tampered, kSigner,
         "the installer's signature is not valid (0x80096010)"},
        {"another signer", copyIn(folder, L"signed-by-other.exe", L"other.exe"), kSigner,
         "the installer is signed by \"someoneElse\", not by the expected publisher"},
        {"signer named in another case", copyIn(folder, L"signed.exe", L"case.exe"),
         L"INSTALLERSIGNER", "the installer is signed by \"installerSigner\", not by the expected"},
        {"no publisher configured", copyIn(folder, L"signed.exe", L"none.exe"), L"",
         "no installer publisher is configured"},
        {"missing file", folder / L"absent.exe", kSigner, "the installer could not be opened (0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string refusal =
            utf8(start(c.installer, c.signer, folder / L"report", folder.path()));
        EXPECT_EQ(refusal.rfind(c.refusalStart, 0), 0u) << refusal;
    }
    EXPECT_FALSE(exists(folder / L"report"));
}

// The check opens the installer sharing it for reading only: it cannot be
// opened while another process may write it, and (by the same sharing rule)
// nobody can open it for writing while the check holds it.
TEST_F(TrustedInstallerCheck, CannotHoldAnInstallerAnotherProcessWrites) {
    const std::wstring installer = copyIn(folder, L"signed.exe", L"setup.exe");
    const std::wstring ready = folder / L"ready";

    std::wstring command = L"\"" + (dataFolder() / L"installer_stub.exe").wstring() +
                           L"\" --hold-for-writing \"" + installer + L"\" \"" + ready + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION writer{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &writer));
    CloseHandle(writer.hThread);
    const bool holding = eventually([&] { return exists(ready); });
    const std::wstring refusal = start(installer, kSigner, folder / L"report", folder.path());
    TerminateProcess(writer.hProcess, 0);
    WaitForSingleObject(writer.hProcess, INFINITE);
    CloseHandle(writer.hProcess);

    ASSERT_TRUE(holding) << "the writing process never opened the installer";
    // ERROR_SHARING_VIOLATION
    EXPECT_EQ(utf8(refusal), "the installer could not be opened (0x00000020)");
    // Once the writer is gone the same file is started.
    EXPECT_EQ(utf8(start(installer, kSigner, folder / L"report", folder.path())), "");
    EXPECT_TRUE(eventually([&] { return exists(folder / L"report"); }));
}

// The access list of a key file, in the system's own notation, with the
// running user's account in place of USER.
std::wstring withUser(std::wstring sddl) {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    char buffer[256];
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    wchar_t* text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    for (std::size_t at; (at = sddl.find(L"USER")) != std::wstring::npos;)
        sddl.replace(at, 4, text);
    LocalFree(text);
    return sddl;
}

bool setAccess(const std::wstring& path, const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            withUser(sddl).c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL access = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &access, &defaulted);
    const DWORD result =
        SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, access, nullptr);
    LocalFree(descriptor);
    return result == ERROR_SUCCESS;
}

TEST(SecretFile, OthersWhoMayReadTheKeyStopItsUse) {
    if (underWine())
        GTEST_SKIP() << "Wine keeps a file's access list only as its Unix mode: "
                        "SetNamedSecurityInfoW succeeds, but GetNamedSecurityInfoW reads back the "
                        "list the mode gives (system, owner, everyone), not the one set";
    struct Case {
        const char* what;
        std::wstring sddl;  // empty: the access list a new file gets
        SecretFileAccess expected;
    };
    // FA all access, FR read, FW write; WD everyone, BU users, AU signed-in
    // users, SY the system, BA administrators; OICI passes on, IO only passes on.
    const Case cases[] = {
        {"owner only", L"D:P(A;;FA;;;USER)", SecretFileAccess::OwnerOnly},
        {"owner, system, administrators", L"D:P(A;;FA;;;USER)(A;;FA;;;SY)(A;;FA;;;BA)",
         SecretFileAccess::OwnerOnly},
        {"everyone reads", L"D:P(A;;FA;;;USER)(A;;FR;;;WD)", SecretFileAccess::OthersMayRead},
        {"users read", L"D:P(A;;FA;;;USER)(A;;FR;;;BU)", SecretFileAccess::OthersMayRead},
        {"signed-in users have all", L"D:P(A;;FA;;;USER)(A;;FA;;;AU)",
         SecretFileAccess::OthersMayRead},
        {"everyone may only write", L"D:P(A;;FA;;;USER)(A;;FW;;;WD)", SecretFileAccess::OwnerOnly},
        {"everyone denied", L"D:P(A;;FA;;;USER)(D;;FA;;;WD)", SecretFileAccess::OwnerOnly},
        {"no access list", L"D:NO_ACCESS_CONTROL", SecretFileAccess::OthersMayRead},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring key = folder / L"key.json";
        writeFile(key, "{}");
        ASSERT_TRUE(setAccess(key, c.sddl)) << "the access list could not be set";
        EXPECT_EQ(secretFileAccess(key), c.expected);
        DeleteFileW(key.c_str());
    }
    EXPECT_EQ(secretFileAccess(folder / L"absent.json"), SecretFileAccess::Unknown);
    EXPECT_EQ(secretFileAccess(folder.path()), SecretFileAccess::Unknown);
}

// Files whose mode scripts/test-windows set: Wine gives each the access list
// its mode stands for, which the check reads through the same calls.
TEST(SecretFile, ReadsTheAccessListOfAKeyFileMadeOutside) {
    const struct {
        const wchar_t* file;
        SecretFileAccess expected;
    } cases[] = {
        {L"key-owner-only.json", SecretFileAccess::OwnerOnly},
        {L"key-everyone-reads.json", SecretFileAccess::OthersMayRead},
    };
    for (const auto& c : cases) {
        const std::wstring key = (dataFolder() / c.file).wstring();
        SCOPED_TRACE(utf8(key));
        if (!exists(key)) GTEST_SKIP() << "made only by scripts/test-windows";
        EXPECT_EQ(secretFileAccess(key), c.expected);
    }
}

// A free name is chosen by asking whether a path is taken: Windows compares
// names without regard to case, and a folder takes its name too.
TEST(PathTaken, ComparesNamesAsWindowsDoes) {
    struct Case {
        const char* what;
        std::wstring present;
        std::wstring asked;
        bool taken;
    };
    const Case cases[] = {
        {"free", L"other.exe", L"Korvane Setup.exe", false},
        {"another case", L"KORVANE SETUP.EXE", L"Korvane Setup.exe", true},
        {"partial download in another case", L"Setup (1).exe.PART", L"setup (1).exe.part", true},
        {"a folder of that name", L"setup.exe\\", L"setup.exe", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        if (c.present.back() == L'\\')
            CreateDirectoryW((folder / c.present.substr(0, c.present.size() - 1)).c_str(), nullptr);
        else
            writeFile(folder / c.present, "x");
        EXPECT_EQ(pathTaken(folder / c.asked), c.taken);
    }
}

TEST(FileIdentity, StaysWithTheFileAndChangesWhenItIsReplaced) {
    TempFolder folder;
    const std::wstring store = folder / L"store.db";
    const std::wstring replacement = folder / L"new.db";
    writeFile(store, "first");
    writeFile(replacement, "second");
    const auto before = fileIdentity(store);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(fileIdentity(store), before);
    EXPECT_NE(fileIdentity(replacement), before);
    // Open without sharing deletion, as the store keeps its file, and read again.
    HANDLE open =
        CreateFileW(store.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fileIdentity(store), before);
    CloseHandle(open);
    ASSERT_TRUE(MoveFileExW(replacement.c_str(), store.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_NE(fileIdentity(store), before);
    EXPECT_FALSE(fileIdentity(folder / L"absent.db").has_value());
}

}  // namespace

}  // namespace korvane::platform::win32
