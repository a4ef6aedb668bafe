// Windows: console requests arrive on a thread the system starts for the
// handler. The end of the user's session reaches a window program as a
// window message, which the toolkit turns into the application's normal
// quit; only the console's requests need this handler.
#include <windows.h>

#include <atomic>

#include "platform/win32_calls.h"

namespace korvane::platform::win32 {

namespace {

std::atomic<void (*)()> requestHandler{nullptr};
std::atomic_flag requested = ATOMIC_FLAG_INIT;

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    // Asked again, the default handling ends the program at once.
    if (requested.test_and_set()) return FALSE;
    if (auto* request = requestHandler.load()) request();
    // For these the system ends the process once the handler returns: it
    // waits here while the program closes, which ends the process itself.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void watchTerminationRequests(void (*request)()) {
    requestHandler.store(request);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace korvane::platform::win32
