// The platform on Windows: Qt's types around the Windows calls of
// platform_win32.cpp and termination_win32.cpp.
#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/system_platform.h"
#include "platform/win32_calls.h"

namespace korvane::platform {

namespace {

std::wstring nativePath(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

class WindowsPlatform final : public SystemPlatform {
public:
    bool isWindows() const override { return true; }

    QFuture<std::expected<void, QString>> startSignedProgram(
        const QString& path, const QString& signer, const QStringList& arguments,
        const QString& workingDirectory) override {
        const std::wstring file = nativePath(path);
        const std::wstring name = signer.toStdWString();
        std::vector<std::wstring> args;
        for (const QString& a : arguments) args.push_back(a.toStdWString());
        const std::wstring folder = nativePath(workingDirectory);
        return QtConcurrent::run([file, name, args, folder]() -> std::expected<void, QString> {
            const std::wstring refusal = win32::startSignedProgram(file, name, args, folder);
            if (refusal.empty()) return {};
            return std::unexpected(QString::fromStdWString(refusal));
        });
    }

    SecretFileAccess secretFileAccess(const QFile& secret) const override {
        return win32::secretFileAccess(nativePath(secret.fileName()));
    }

    QString ownerOnlyHint() const override {
        return QStringLiteral("in the file's Properties, Security");
    }

    std::optional<FileIdentity> fileIdentity(const QString& path) const override {
        return win32::fileIdentity(nativePath(path));
    }

    bool pathTaken(const QString& path) const override {
        return win32::pathTaken(nativePath(path));
    }

    // Qt reads the system's fonts itself here, with nothing to load ahead.
    std::thread startFontConfigurationLoad() override { return {}; }

    void watchTerminationRequests(void (*request)()) override {
        win32::watchTerminationRequests(request);
    }
};

}  // namespace

Platform& Platform::system() {
    static WindowsPlatform platform;
    return platform;
}

}  // namespace korvane::platform
