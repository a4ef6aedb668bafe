#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <expected>
#include <optional>
#include <thread>

#include "platform/file_facts.h"

class QFile;

namespace korvane::platform {

// Everything the program asks of the operating system. One implementation
// per system (platform_posix.cpp, platform_windows.cpp), chosen by the build;
// nothing outside this folder calls the system itself. Tests put their own in
// place with setCurrent(), so that every path, the Windows one included, runs
// anywhere.
class Platform {
public:
    virtual ~Platform() = default;

    // --- Self-update

    // Whether downloaded installers are meant to be run here.
    virtual bool isWindows() const = 0;
    // The user's Documents folder, or why there is none.
    virtual std::expected<QString, QString> documentsFolder() const = 0;
    // The bytes this user may still write on the disk that holds `folder`;
    // nothing when that cannot be read.
    virtual std::optional<qint64> freeBytes(const QString& folder) const = 0;
    // Checks the file's embedded code signature (valid, and signed by
    // `signer`) and, when it passes, starts the file as a new process without
    // a shell and without waiting for it. The file is held open, with writes
    // denied, from the check until the process has started, so the program
    // started is the one checked. May take a while (revocation lookups), so
    // it completes later.
    virtual QFuture<std::expected<void, QString>> startSignedProgram(
        const QString& path, const QString& signer, const QStringList& arguments,
        const QString& workingDirectory) = 0;

    // --- Files

    // Who may read `secret`, opened for reading. POSIX looks at the open
    // file's mode, so the answer is about what is read; Windows reads the
    // access list of its path.
    virtual SecretFileAccess secretFileAccess(const QFile& secret) const = 0;
    // How a user lets only the owner read a file, for a refusal's message.
    virtual QString ownerOnlyHint() const = 0;
    // Nothing when `path` cannot be looked at.
    virtual std::optional<FileIdentity> fileIdentity(const QString& path) const = 0;
    // Whether anything, a dangling link included, is already at `path`, with
    // names compared as the file system compares them (without regard to
    // case on Windows).
    virtual bool pathTaken(const QString& path) const = 0;

    // --- The process

    // Starts reading the system's font configuration on a thread of its own
    // where that takes a while (fontconfig); elsewhere returns a thread that
    // is not joinable.
    virtual std::thread startFontConfigurationLoad() = 0;
    // Calls `request` once, on a thread of the platform's own (never inside a
    // signal handler), when the system first asks the program to end.
    virtual void watchTerminationRequests(void (*request)()) = 0;

    // The platform in use: the system's unless a test replaced it.
    static Platform& current();
    // Replaces the platform in use (not owned); nullptr restores the system's.
    static void setCurrent(Platform* platform);
    // This system's implementation, whatever is in use.
    static Platform& system();
};

}  // namespace korvane::platform
