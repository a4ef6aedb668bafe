// Stands in for a downloaded installer in the Windows platform tests.
//   installer_stub <report> [arguments...]   writes its arguments, one a line,
//                                            to <report> (UTF-16), then ends
//   installer_stub --hold-for-writing <file> <ready>
//                                            keeps <file> open for writing, says
//                                            so by creating <ready>, and waits
//                                            to be ended
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <string>

namespace {

bool writeWhole(const std::wstring& path, const std::wstring& text) {
    // Written aside and moved in, so the test never reads half a report.
    const std::wstring partial = path + L".partial";
    HANDLE file =
        CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const DWORD size = DWORD(text.size() * sizeof(wchar_t));
    const bool ok = WriteFile(file, text.data(), size, &written, nullptr) && written == size;
    CloseHandle(file);
    return ok && MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && std::wstring(argv[1]) == L"--hold-for-writing") {
        HANDLE held = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (held == INVALID_HANDLE_VALUE) return 2;
        if (!writeWhole(argv[3], L"holding")) return 3;
        Sleep(INFINITE);
    }
    if (argc < 2) return 1;
    std::wstring lines;
    for (int i = 1; i < argc; ++i) lines += std::wstring(argv[i]) + L"\n";
    return writeWhole(argv[1], lines) ? 0 : 4;
}
