#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <expected>

namespace korvane::platform {

// What the program needs from the operating system for its self-update.
// One system implementation per OS; tests put their own in place with
// setCurrent() so that every path, the Windows one included, runs anywhere.
class Platform {
public:
    virtual ~Platform() = default;

    // Whether downloaded installers are meant to be run here.
    virtual bool isWindows() const = 0;
    // The user's Documents folder, or why there is none.
    virtual std::expected<QString, QString> documentsFolder() const = 0;
    // Checks the file's embedded code signature (valid, and signed by
    // `signer`) and, when it passes, starts the file as a new process without
    // a shell and without waiting for it. The file is held open, with writes
    // denied, from the check until the process has started, so the program
    // started is the one checked. May take a while (revocation lookups), so
    // it completes later.
    virtual QFuture<std::expected<void, QString>> startSignedProgram(
        const QString& path, const QString& signer, const QStringList& arguments,
        const QString& workingDirectory) = 0;

    // The platform in use: the system's unless a test replaced it.
    static Platform& current();
    // Replaces the platform in use (not owned); nullptr restores the system's.
    static void setCurrent(Platform* platform);
};

}  // namespace korvane::platform
