/*
 * Tests the object from Platform::current() on a system other than Windows. One test asks for a
 * program start under a signer's name and expects an error and no trace of the program; the other
 * moves the home folder and expects a documents folder only once it exists.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "support/qt_printers.h"

using korvane::platform::Platform;

namespace {
// Points the user's home at a temporary folder for one test.
class TemporaryHome {
public:
    TemporaryHome() : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", dir.path().toLocal8Bit());
        // Without this variable, configuration is looked up under HOME, so the user's own folder
        // settings can't leak into the test.
        qunsetenv("XDG_CONFIG_HOME");
    }
    ~TemporaryHome() {
        qputenv("HOME", m_home);
        if (m_config.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_config);
    }
    QTemporaryDir dir;

private:
    QByteArray m_home, m_config;
};
}  // namespace

TEST(SystemPlatform, StartsNothingWhereNoSignatureCanBeChecked) {
    Platform& system = Platform::current();
    ASSERT_FALSE(system.isWindows());
    // touch would leave a file named "started" in its working folder, which shows whether it ran.
    const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
    ASSERT_FALSE(touch.isEmpty());
    QTemporaryDir dir;
    auto started = system.startSignedProgram(touch, QStringLiteral("Korvane Maintenance Ltd"),
                                             {QStringLiteral("started")}, dir.path());
    started.waitForFinished();
    ASSERT_FALSE(started.result().has_value());
    EXPECT_FALSE(started.result().error().isEmpty());
    // A program started in spite of the error needs a moment to create its file; checking at once
    // could miss it.
    QTest::qWait(100);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("started"))));
}

TEST(SystemPlatform, DocumentsFolderMustExist) {
    TemporaryHome home;
    const auto missing = Platform::current().documentsFolder();
    EXPECT_FALSE(missing.has_value());
    ASSERT_TRUE(QDir(home.dir.path()).mkdir(QStringLiteral("Documents")));
    EXPECT_EQ(Platform::current().documentsFolder(),
              home.dir.filePath(QStringLiteral("Documents")));
}
