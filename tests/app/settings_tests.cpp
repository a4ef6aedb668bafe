#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "app/settings_file.h"
#include "support/qt_printers.h"

using korvane::app::readSettingsFile;

namespace {

// Only the form matters, as no password is checked against it. The commas between the costs are
// what a careless INI reader would split on.
const char* const kHash =
    "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaGhhc2g";

class SettingsFile : public ::testing::Test {
protected:
    // Truncating lets one test write several files in turn under the same name. The file is closed
    // as f goes out of scope, so the content is on disk before the caller reads it.
    QString write(const QByteArray& content) {
        const QString path = dir.filePath(QStringLiteral("korvane.ini"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(SettingsFile, ReadsEveryKeyAsWritten) {
    const QString path =
        write(QByteArray("[store]\nprojectId=maint-prod\nemulatorHost=127.0.0.1:8080\nlocalPath="
                         "data/korvane.db\ncredentials=keys/account.json\n"
                         "[login]\norganisation=acme\nuser=jo@acme.example\npasswordHash=") +
              kHash +
              "\n"
              "[update]\nversionManifestUrl=https://updates.example/version.json\n"
              "installerUrl=https://updates.example/korvane.exe\ninstallerSigner=Acme Ltd\n"
              "maxInstallerBytes=1073741824\n"
              "[fonts]\nreportTitleFontUrl=https://fonts.example/nunito.ttf\n");
    const auto s = readSettingsFile(path);
    ASSERT_TRUE(s.has_value()) << s.error().toStdString();
    EXPECT_EQ(s->store.projectId, QStringLiteral("maint-prod"));
    EXPECT_EQ(s->store.emulatorHost, QStringLiteral("127.0.0.1:8080"));
    // Relative to the settings file, not to wherever the program was started.
    EXPECT_EQ(s->store.localPath, dir.filePath(QStringLiteral("data/korvane.db")));
    EXPECT_EQ(s->store.credentials, dir.filePath(QStringLiteral("keys/account.json")));
    EXPECT_EQ(s->login.organisation, QStringLiteral("acme"));
    EXPECT_EQ(s->login.user, QStringLiteral("jo@acme.example"));
    EXPECT_EQ(s->login.passwordHash, QString::fromLatin1(kHash));  // unquoted commas kept
    EXPECT_EQ(s->update.installerSigner, QStringLiteral("Acme Ltd"));
    EXPECT_EQ(s->update.maxInstallerBytes, qint64(1) << 30);
    EXPECT_EQ(s->fonts.reportTitleFontUrl, QStringLiteral("https://fonts.example/nunito.ttf"));
}

// One spelling per loopback address: others that may mean this machine are
// refused here, as the store's connection refuses them.
TEST(SettingsCheck, EmulatorHostIsThisMachineWrittenOneWay) {
    const std::vector<std::pair<const char*, bool>> hosts{
        {"localhost:8080", true},    {"LocalHost:8080", true},
        {"127.0.0.1:8080", true},    {"[::1]:8080", true},
        {"127.0.0.1:65535", true},   {"127.1:8080", false},
        {"127.1.2.3:8080", false},   {"2130706433:8080", false},
        {"[127.0.0.1]:8080", false}, {"[::ffff:127.0.0.1]:8080", false},
        {"[0:0::1]:8080", false},    {"[0:0:0:0:0:0:0:1]:9", false},
        {"::1:8080", false},         {"10.0.0.5:8080", false},
        {"[::2]:8080", false},       {"127.0.0.1:0", false},
        {"127.0.0.1:65536", false},  {"127.0.0.1:+80", false},
        {"127.0.0.1:", false},       {"example.org:80", false},
        {"127.0.0.1 x:8080", false}, {"[::1]", false},
        {"localhost", false},
    };
    for (const auto& [host, accepted] : hosts) {
        SCOPED_TRACE(host);
        const auto checked = korvane::app::checkSetting(QStringLiteral("store/emulatorHost"),
                                                        QString::fromLatin1(host));
        EXPECT_EQ(checked.has_value(), accepted);
        if (!checked) {
            // The message starts with the key, so a user can tell which setting to correct.
            EXPECT_TRUE(checked.error().startsWith(QStringLiteral("store/emulatorHost: ")));
        }
    }
}

// Both are words, not key files beside the settings.
TEST_F(SettingsFile, CredentialWordsAreNotPaths) {
    // Resolved like a key file, "none" would become a path inside the settings folder.
    for (const char* word : {"application-default", "none"}) {
        const auto s = readSettingsFile(write(QByteArray("[store]\ncredentials=") + word + "\n"));
        ASSERT_TRUE(s.has_value()) << s.error().toStdString();
        EXPECT_EQ(s->store.credentials, QString::fromLatin1(word));
    }
}

TEST_F(SettingsFile, MissingFileGivesTheEmbeddedStoreAndNoLogin) {
    const auto s = readSettingsFile(dir.filePath(QStringLiteral("absent.ini")));
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->store.projectId.isEmpty());
    EXPECT_EQ(s->update.maxInstallerBytes, qint64(512) << 20);
    EXPECT_TRUE(s->login.organisation.isEmpty());
    EXPECT_TRUE(s->login.passwordHash.isEmpty());
}

TEST_F(SettingsFile, RejectsWhatCannotWork) {
    struct Row {
        const char* content;
        const char* mentions;
    };
    const std::vector<Row> rows{
        {"[login]\npasswordHash=hunter2\n", "login/passwordHash"},
        {"[login]\npasswordHash=$argon2i$v=19$m=4096,t=3,p=1$c2FsdA$aGFzaA\n",
         "login/passwordHash"},
        // Costs that would stall the login for seconds, or for ever.
        {"[login]\npasswordHash=$argon2id$v=19$m=4194304,t=2,p=1$c2FsdA$aGFzaA\n",
         "login/passwordHash: the Argon2 costs"},
        {"[login]\npasswordHash=$argon2id$v=19$m=65536,t=4294967295,p=1$c2FsdA$aGFzaA\n",
         "login/passwordHash: the Argon2 costs"},
        {"[login]\npasswordHash=$argon2id$v=19$m=65536,t=2,p=17$c2FsdA$aGFzaA\n",
         "login/passwordHash: the Argon2 costs"},
        {"[login]\norganisation=Acme\n", "login/organisation"},
        {"[login]\nuser=Jo@acme.example\n", "login/user"},
        {"[store]\nprojectId=maint-prod\nemulatorHost=10.0.0.5:8080\n", "store/emulatorHost"},
        {"[store]\nprojectId=maint-prod\nemulatorHost=localhost\n", "store/emulatorHost"},
        {"[store]\nprojectId=../../other/databases\n", "store/projectId"},
        {"[update]\nversionManifestUrl=not a url\n", "update/versionManifestUrl"},
        {"[update]\ninstallerUrl=file:///tmp/korvane.exe\n", "update/installerUrl"},
        {"[login]\npassword=plain\n", "login/password"},
        {"[update]\nmaxInstallerBytes=0\n", "update/maxInstallerBytes"},
        {"[update]\nmaxInstallerBytes=-5\n", "update/maxInstallerBytes"},
        {"[update]\nmaxInstallerBytes=512 MiB\n", "update/maxInstallerBytes"},
        {"[update]\nmaxInstallerBytes=99999999999999999999\n", "update/maxInstallerBytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.content);
        const auto s = readSettingsFile(write(row.content));
        ASSERT_FALSE(s.has_value());
        EXPECT_TRUE(s.error().contains(QString::fromLatin1(row.mentions)))
            << s.error().toStdString();
    }
}

TEST_F(SettingsFile, UnreadableFileIsAnErrorNotDefaults) {
    const QString path = dir.filePath(QStringLiteral("korvane.ini"));
    // Opening a folder as a file fails whatever rights the user has, so this also works when the
    // tests run as root, unlike removing read permission.
    ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file should be
    const auto s = readSettingsFile(path);
    ASSERT_FALSE(s.has_value());
    EXPECT_TRUE(s.error().contains(QStringLiteral("cannot be read")));
}

TEST_F(SettingsFile, ExecutableFolderWinsOverConfigFolder) {
    QTemporaryDir exe, config;
    const QString inConfig = config.filePath(QStringLiteral("korvane/korvane.ini"));
    // Neither file exists yet: the configuration path is still returned, as the place where
    // settings would go.
    EXPECT_EQ(korvane::app::locateSettingsFile(exe.path(), config.path()), inConfig);
    // An empty file is enough, because the choice depends on the file being there, not on its
    // content.
    QFile beside(exe.filePath(QStringLiteral("korvane.ini")));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    EXPECT_EQ(korvane::app::locateSettingsFile(exe.path(), config.path()), beside.fileName());
}

}  // namespace
