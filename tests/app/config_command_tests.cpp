#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "app/config_command.h"
#include "app/settings_file.h"
#include "security/password_hash.h"
#include "support/qt_printers.h"

using korvane::app::readSettingsFile;

namespace {

class ConfigCommand : public ::testing::Test {
protected:
    // Both buffers are emptied first, so err holds the text of the latest call only. The input is
    // taken by value because QTextStream needs a string it may modify.
    int run(const QStringList& args, QString input = {}) {
        out.clear();
        err.clear();
        QTextStream in(&input), o(&out), e(&err);
        return korvane::app::runConfigCommand(args, in, o, e);
    }
    // Puts --file and the temporary path first: call({"set", "k", "v"}) gives --file, path, set,
    // k, v.
    QStringList call(std::initializer_list<const char*> rest) {
        QStringList args{QStringLiteral("--file"), path};
        for (const char* a : rest) args << QString::fromUtf8(a);
        return args;
    }

    QTemporaryDir dir;
    // Must stay below dir, as members are initialised in order of declaration. Nothing here
    // creates "sub", so a first successful write also shows that the command makes the missing
    // folder.
    QString path = dir.filePath(QStringLiteral("sub/korvane.ini"));
    QString out, err;
};

TEST_F(ConfigCommand, LoginStoresOnlyAVerifiableHashAndKeepsOtherKeys) {
    ASSERT_EQ(run(call({"set", "store/projectId", "maint-prod"})), 0) << err.toStdString();
    ASSERT_EQ(run(call({"login", "--organisation", " Acme ", "--user", "Jo@Acme.Example"}),
                  QStringLiteral("  Pa55 word \n")),
              0)
        << err.toStdString();

    // Searches the raw bytes, since the parsed settings could not show a password left under some
    // other key or in a comment.
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("Pa55"));

    const auto s = readSettingsFile(path);
    ASSERT_TRUE(s.has_value()) << s.error().toStdString();
    // Written by the first call, so it shows that login rewrites the file without losing other
    // sections.
    EXPECT_EQ(s->store.projectId, QStringLiteral("maint-prod"));
    EXPECT_EQ(s->login.organisation, QStringLiteral("acme"));
    EXPECT_EQ(s->login.user, QStringLiteral("jo@acme.example"));
    EXPECT_TRUE(s->login.passwordHash.startsWith(QStringLiteral("$argon2id$")));
    // Stored as the login will compare it: trimmed, case kept.
    EXPECT_TRUE(
        korvane::security::passwordMatches(QStringLiteral("Pa55 word"), s->login.passwordHash));
    EXPECT_FALSE(
        korvane::security::passwordMatches(QStringLiteral("pa55 word"), s->login.passwordHash));
}

TEST_F(ConfigCommand, SetWritesCheckedValues) {
    ASSERT_EQ(run(call({"set", "update/installerSigner", "Acme Ltd, Maintenance"})), 0)
        << err.toStdString();
    ASSERT_EQ(run(call({"set", "login/organisation", "ACME"})), 0) << err.toStdString();
    ASSERT_EQ(run(call({"set", "update/maxInstallerBytes", "1073741824"})), 0) << err.toStdString();
    const auto s = readSettingsFile(path);
    ASSERT_TRUE(s.has_value()) << s.error().toStdString();
    EXPECT_EQ(s->update.installerSigner, QStringLiteral("Acme Ltd, Maintenance"));
    EXPECT_EQ(s->update.maxInstallerBytes, qint64(1) << 30);
    EXPECT_EQ(s->login.organisation, QStringLiteral("acme"));
}

// The file holds the password hash: a new file and a rewritten open one are
// both left readable by their owner only.
TEST_F(ConfigCommand, SettingsFileIsReadableByItsOwnerOnly) {
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const auto othersAndGroup = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    ASSERT_EQ(run(call({"login", "--organisation", "acme", "--user", "jo"}), QStringLiteral("pw")),
              0)
        << err.toStdString();
    // The mask drops the separate "user" bits that Qt reports for the current user beside the
    // owner bits; with them the comparison would fail.
    EXPECT_EQ(QFile::permissions(path) & (othersAndGroup | ownerOnly), ownerOnly);

    // Opened up on purpose: otherwise the last check would pass on the permissions left by the
    // first write.
    ASSERT_TRUE(QFile::setPermissions(path, ownerOnly | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_EQ(run(call({"set", "store/projectId", "maint-prod"})), 0) << err.toStdString();
    EXPECT_EQ(QFile::permissions(path) & (othersAndGroup | ownerOnly), ownerOnly);
}

TEST_F(ConfigCommand, BadCallsExitWithTwoAndWriteNothing) {
    const std::vector<std::pair<QStringList, QString>> calls{
        {{}, {}},
        {{QStringLiteral("login")}, {}},
        {call({"frobnicate"}), {}},
        {call({"login", "--user", "jo@acme.example"}), QStringLiteral("pw\n")},
        {call({"login", "--organisation", "acme", "--user"}), QStringLiteral("pw\n")},
        {call({"login", "--organisation", "acme", "--user", "jo", "--role", "admin"}),
         QStringLiteral("pw\n")},
        {call({"login", "--organisation", "acme", "--user", "jo"}), QStringLiteral("   \n")},
        {call({"set", "store/projectId"}), {}},
        {call({"set", "login/password", "plain"}), {}},
        {call({"set", "login/passwordHash", "plain"}), {}},
        {call({"set", "store/emulatorHost", "192.168.1.4:8080"}), {}},
        {call({"set", "update/maxInstallerBytes", "512 MiB"}), {}},
    };
    for (const auto& [args, input] : calls) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        EXPECT_EQ(run(args, input), 2);
        EXPECT_TRUE(err.contains(QStringLiteral("usage:"))) << err.toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(ConfigCommand, LeavesAnInvalidFileAlone) {
    ASSERT_EQ(run(call({"set", "store/projectId", "maint-prod"})), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // Capitals and a space make this organisation one the reader refuses, while the section itself
    // is well-formed.
    f.write("[login]\norganisation=Mixed Case\n");
    f.close();
    EXPECT_EQ(run(call({"set", "update/installerSigner", "Acme"})), 1);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Mixed Case"));
}

}  // namespace
