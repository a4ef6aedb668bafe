// POSIX: the signal handler only writes one byte to a pipe; a thread of its
// own reads it and passes the request on, outside the handler.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/termination_native.h"

namespace korvane::platform::native {

namespace {

int requestPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(requestPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void watchTerminationRequests(void (*request)()) {
    if (requestPipe[0] != -1 || ::pipe(requestPipe) != 0) return;
    ::fcntl(requestPipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(requestPipe[1], F_SETFD, FD_CLOEXEC);
    // The handler never blocks: a full pipe already holds a request.
    ::fcntl(requestPipe[1], F_SETFL, O_NONBLOCK);
    std::thread([request] {
        char byte = 0;
        ssize_t got;
        do {
            got = ::read(requestPipe[0], &byte, 1);
        } while (got < 0 && errno == EINTR);
        if (got == 1) request();
    }).detach();

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // The handler goes after its first call: asked again, the program ends at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace korvane::platform::native
