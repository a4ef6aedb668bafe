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

TEST(SystemPlatform, RefusesEverySignatureWhereNoneCanBeChecked) {
    Platform& system = Platform::current();
    ASSERT_FALSE(system.isWindows());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("korvane.exe"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("MZ");
    out.close();
    auto verdict = system.verifySignature(file, QStringLiteral("Korvane Maintenance Ltd"));
    verdict.waitForFinished();
    ASSERT_FALSE(verdict.result().has_value());
    EXPECT_FALSE(verdict.result().error().isEmpty());
}

TEST(SystemPlatform, DocumentsFolderMustExist) {
    TemporaryHome home;
    const auto missing = Platform::current().documentsFolder();
    EXPECT_FALSE(missing.has_value());
    ASSERT_TRUE(QDir(home.dir.path()).mkdir(QStringLiteral("Documents")));
    EXPECT_EQ(Platform::current().documentsFolder(),
              home.dir.filePath(QStringLiteral("Documents")));
}

TEST(SystemPlatform, StartsAProgramWithItsArgumentsInTheGivenFolder) {
    const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
    ASSERT_FALSE(touch.isEmpty());
    QTemporaryDir dir;
    // Arguments reach the program as they are: no shell splits or expands them.
    const QString name = QStringLiteral("started here; $HOME");
    ASSERT_TRUE(Platform::current().startDetached(touch, {name}, dir.path()).has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir.filePath(name)); }, 5000));

    EXPECT_FALSE(Platform::current()
                     .startDetached(dir.filePath(QStringLiteral("missing.exe")), {}, dir.path())
                     .has_value());
}
