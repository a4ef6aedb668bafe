#include "platform/files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/qt_printers.h"

using korvane::platform::fileIdentity;
using korvane::platform::freeFilePath;

namespace {

// ASSERT_TRUE returns from the function it stands in, so a failed open ends this helper but not
// the calling test.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

}  // namespace

// Names reach the system's calls as the file names Qt writes: beyond ASCII,
// and a link whose target is gone still holds its name.
TEST(PlatformFiles, FreeFilePathSeesWhatIsThere) {
    struct Case {
        const char* what;
        QStringList present;
        QString name;
        QString expected;
    };
    const QString accented = QStringLiteral("Wartung \u00fc\u4e2d\U0001F527.exe");
    const Case cases[] = {
        {"free", {}, accented, accented},
        {"taken beyond ASCII",
         {accented},
         accented,
         QStringLiteral("Wartung \u00fc\u4e2d\U0001F527 (1).exe")},
        {"partial download there",
         {QStringLiteral("setup.exe.part")},
         QStringLiteral("setup.exe"),
         QStringLiteral("setup (1).exe")},
        {"dangling link",
         {QStringLiteral("->setup.exe")},
         QStringLiteral("setup.exe"),
         QStringLiteral("setup (1).exe")},
        {"first number taken too",
         {QStringLiteral("setup.exe"), QStringLiteral("setup (1).exe.part")},
         QStringLiteral("setup.exe"),
         QStringLiteral("setup (2).exe")},
        {"a folder of that name",
         {QStringLiteral("setup.exe/")},
         QStringLiteral("setup.exe"),
         QStringLiteral("setup (1).exe")},
        {"no suffix",
         {QStringLiteral("setup")},
         QStringLiteral("setup"),
         QStringLiteral("setup (1)")},
        {"two dots",
         {QStringLiteral("setup.1.2.exe")},
         QStringLiteral("setup.1.2.exe"),
         QStringLiteral("setup.1.2 (1).exe")},
        {"a leading dot starts no suffix",
         {QStringLiteral(".exe")},
         QStringLiteral(".exe"),
         QStringLiteral(".exe (1)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        for (const QString& p : c.present) {
            if (p.startsWith(QStringLiteral("->")))
                ASSERT_TRUE(
                    QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(p.mid(2))));
            else if (p.endsWith(u'/'))
                ASSERT_TRUE(QDir(dir.path()).mkdir(p.chopped(1)));
            else
                touch(dir.filePath(p));
        }
        EXPECT_EQ(freeFilePath(dir.path(), c.name, QStringLiteral(".part")),
                  dir.filePath(c.expected));
        // The folder as a user may give it, with a closing separator.
        EXPECT_EQ(freeFilePath(dir.path() + u'/', c.name, QStringLiteral(".part")),
                  dir.filePath(c.expected));
    }
}

TEST(PlatformFiles, FileIdentityFollowsTheFileNotItsName) {
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("st\u00f6re.db"));
    const QString other = dir.filePath(QStringLiteral("other.db"));
    touch(store);
    // Both files exist at the same time, so their identities must differ. A file created after the
    // removal could be given the freed inode number again.
    touch(other);
    const auto before = fileIdentity(store);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(fileIdentity(store), before);
    ASSERT_TRUE(QFile::remove(store));
    ASSERT_TRUE(QFile::rename(other, store));
    EXPECT_NE(fileIdentity(store), before);
    EXPECT_FALSE(fileIdentity(dir.filePath(QStringLiteral("absent.db"))).has_value());
}
