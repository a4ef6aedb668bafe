// The application itself, asked by the system to end while its store is open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "store/local/local_backend.h"
#include "support/qt_printers.h"

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Ended by a termination request, the program quits through its normal exit
// path: the store's log is folded into the file and nothing is left beside it.
TEST(Termination, ARequestToEndClosesTheStoreCleanly) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("data/korvane.db"));
        {
            ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config/korvane"))));
            QFile settings(dir.filePath(QStringLiteral("config/korvane/korvane.ini")));
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
            settings.write("[store]\nlocalPath=" + store.toUtf8() + "\n");
        }
        {
            // An existing store: opening it brings its log and index files.
            auto made = korvane::store::openLocalBackend(store);
            ASSERT_TRUE(made.has_value()) << made.error().text().toStdString();
            auto added = (*made)->add(QStringLiteral("inventory"),
                                      {{QStringLiteral("asset_id"), QStringLiteral("A1")}});
            ASSERT_TRUE(QTest::qWaitFor([&] { return added.isFinished(); }));
            ASSERT_TRUE(added.result().has_value());
        }
        ASSERT_FALSE(QFile::exists(store + QStringLiteral("-wal")));
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("share")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(KORVANE_EXECUTABLE), {});
        ASSERT_TRUE(app.waitForStarted());
        // The log appears once the store is open, which is after the
        // termination request is watched for.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QFile::exists(store + QStringLiteral("-wal")); }, 60000))
            << "the store was never opened";
        ASSERT_EQ(::kill(pid_t(app.processId()), signal), 0);
        ASSERT_TRUE(app.waitForFinished(60000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_TRUE(QFile::exists(store));
        EXPECT_FALSE(QFile::exists(store + QStringLiteral("-wal")));
        EXPECT_FALSE(QFile::exists(store + QStringLiteral("-shm")));
    }
}
#endif

}  // namespace
