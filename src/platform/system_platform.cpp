/*
 * Implements Platform with Qt and the native calls, and keeps the process-wide choice of the one
 * in use. Platform::current() hands out the replacement given to setCurrent(), or else the
 * built-in one. Failures come back as the unexpected side of a result, in words fit for a message.
 */
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/native_services.h"
#include "platform/platform.h"

namespace korvane::platform {

namespace {

class SystemPlatform final : public Platform {
public:
    bool isWindows() const override { return native::isWindows(); }

    std::expected<QString, QString> documentsFolder() const override {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty())
            return std::unexpected(QStringLiteral("no Documents folder is known"));
        // Qt may name a location that was never created, so a known path is not enough.
        if (!QFileInfo(folder).isDir())
            return std::unexpected(QStringLiteral("the Documents folder %1 does not exist")
                                       .arg(QDir::toNativeSeparators(folder)));
        return folder;
    }

    QFuture<std::expected<void, QString>> startSignedProgram(
        const QString& path, const QString& signer, const QStringList& arguments,
        const QString& workingDirectory) override {
        // The task gets its own copies, because it runs on a pool thread and may outlive the
        // caller's references.
        const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
        const std::wstring name = signer.toStdWString();
        std::vector<std::wstring> args;
        for (const QString& a : arguments) args.push_back(a.toStdWString());
        const std::wstring folder = QDir::toNativeSeparators(workingDirectory).toStdWString();
        return QtConcurrent::run([file, name, args, folder]() -> std::expected<void, QString> {
            const std::wstring refusal = native::startSignedProgram(file, name, args, folder);
            // An empty string from the native call means the program was started.
            if (refusal.empty()) return {};
            return std::unexpected(QString::fromStdWString(refusal));
        });
    }
};

Platform*& replacement() {
    static Platform* platform = nullptr;
    return platform;
}

}  // namespace

Platform& Platform::current() {
    static SystemPlatform system;
    // Looked up on every call, so a replacement or its removal shows at the next one.
    if (Platform* p = replacement()) return *p;
    return system;
}

void Platform::setCurrent(Platform* platform) { replacement() = platform; }

}  // namespace korvane::platform
