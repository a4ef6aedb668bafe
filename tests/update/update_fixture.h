#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QTest>

#include "core/app_settings.h"
#include "platform/platform.h"
#include "support/http_server.h"
#include "support/qt_printers.h"

namespace korvane::testing {

// A platform that answers as told and records what it was asked.
class TestPlatform : public platform::Platform {
public:
    struct Start {
        QString program;
        QStringList arguments;
        QString workingDirectory;
        bool fileExisted;
    };

    TestPlatform() { Platform::setCurrent(this); }
    ~TestPlatform() override { Platform::setCurrent(nullptr); }

    bool windows = true;
    // An error until a test or UpdateFixture sets a folder.
    std::expected<QString, QString> documents = std::unexpected(QStringLiteral("not set"));
    // A default-constructed expected<void> holds success, so signatures are accepted unless a test
    // assigns an error.
    std::expected<void, QString> signatureVerdict;
    std::expected<void, QString> startResult;
    QList<Start> starts;
    QStringList verified;

    std::optional<qint64> freeSpace;  // nothing: the disk's own figure
    mutable QStringList freeSpaceAsked;

    bool isWindows() const override { return windows; }
    std::expected<QString, QString> documentsFolder() const override { return documents; }
    std::optional<qint64> freeBytes(const QString& folder) const override {
        freeSpaceAsked << folder;
        return freeSpace ? freeSpace : system().freeBytes(folder);
    }
    QFuture<std::expected<void, QString>> startSignedProgram(
        const QString& program, const QString&, const QStringList& arguments,
        const QString& workingDirectory) override {
        verified << program;
        if (!signatureVerdict) return QtFuture::makeReadyFuture(signatureVerdict);
        starts.append({program, arguments, workingDirectory, QFile::exists(program)});
        return QtFuture::makeReadyFuture(startResult);
    }
    // The rest as the system answers.
    platform::SecretFileAccess secretFileAccess(const QFile& secret) const override {
        return system().secretFileAccess(secret);
    }
    QString ownerOnlyHint() const override { return system().ownerOnlyHint(); }
    std::optional<platform::FileIdentity> fileIdentity(const QString& path) const override {
        return system().fileIdentity(path);
    }
    bool pathTaken(const QString& path) const override { return system().pathTaken(path); }
    std::thread startFontConfigurationLoad() override {
        return system().startFontConfigurationLoad();
    }
    void watchTerminationRequests(void (*request)()) override {
        system().watchTerminationRequests(request);
    }
};

// Settings, a loopback server and a Documents folder of the test's own.
class UpdateFixture : public ::testing::Test {
protected:
    // Builds on default settings, not on the saved ones, so values set elsewhere do not leak in.
    UpdateFixture() : m_saved(core::AppSettings::current()) {
        platform.documents = documents.path();
        core::AppSettings settings;
        settings.update.versionManifestUrl = server.url(QStringLiteral("/version.json")).toString();
        settings.update.installerUrl = server.url(QStringLiteral("/korvane.exe")).toString();
        settings.update.installerSigner = QStringLiteral("Korvane Maintenance Ltd");
        core::AppSettings::setCurrent(settings);
    }
    ~UpdateFixture() override { core::AppSettings::setCurrent(m_saved); }

    // The files in the Documents folder, partial downloads included.
    QStringList documentFiles() const {
        return QDir(documents.path()).entryList(QDir::Files | QDir::Hidden);
    }

    // Runs the event loop while polling, so replies and signals arrive during the wait.
    static bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
        return QTest::qWaitFor(condition, ms);
    }

    HttpServer server;
    QTemporaryDir documents;
    TestPlatform platform;

private:
    core::AppSettings m_saved;
};

}  // namespace korvane::testing
