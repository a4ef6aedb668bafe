// The platform on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "platform/system_platform.h"

#if defined(KORVANE_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace korvane::platform {

namespace {

// The termination request: the signal handler only writes one byte to a
// pipe; a thread of its own reads it and passes the request on, outside the
// handler.
int requestPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(requestPipe[1], &byte, 1);
    errno = saved;
}

class PosixPlatform final : public SystemPlatform {
public:
    bool isWindows() const override { return false; }

    // No code-signature scheme for executables here: refuse, so that nothing
    // downloaded is ever started unchecked.
    QFuture<std::expected<void, QString>> startSignedProgram(const QString&, const QString&,
                                                             const QStringList&,
                                                             const QString&) override {
        return QtFuture::makeReadyFuture(std::expected<void, QString>(
            std::unexpected(QStringLiteral("code signatures cannot be checked on this system"))));
    }

    SecretFileAccess secretFileAccess(const QFile& secret) const override {
        struct stat info {};
        if (::fstat(secret.handle(), &info) != 0 || !S_ISREG(info.st_mode))
            return SecretFileAccess::Unknown;
        if (info.st_mode & (S_IRGRP | S_IROTH)) return SecretFileAccess::OthersMayRead;
        return SecretFileAccess::OwnerOnly;
    }

    QString ownerOnlyHint() const override { return QStringLiteral("chmod 600"); }

    std::optional<FileIdentity> fileIdentity(const QString& path) const override {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
        return FileIdentity{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
    }

    // A dangling link counts as taken: a new file is never written through it.
    bool pathTaken(const QString& path) const override {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    }

    std::thread startFontConfigurationLoad() override {
#if defined(KORVANE_HAVE_FONTCONFIG)
        // fontconfig keeps the first configuration loaded for the process; Qt's
        // font database then finds it ready.
        return std::thread([] { FcInit(); });
#else
        return {};
#endif
    }

    void watchTerminationRequests(void (*request)()) override {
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
};

}  // namespace

Platform& Platform::system() {
    static PosixPlatform platform;
    return platform;
}

}  // namespace korvane::platform
