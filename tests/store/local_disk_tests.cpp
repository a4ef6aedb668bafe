// The embedded store on a disk that cannot take more: full, or read-only.
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "listen_conformance.h"
#include "local_fixture.h"
#include "store/store_notices.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace korvane::testing {

using namespace korvane::store;
using namespace korvane::testing::localstore;

namespace {

bool runsAsRoot() {
#ifdef Q_OS_UNIX
    return ::geteuid() == 0;
#else
    return false;
#endif
}

// A file system mounted on `folder` for the guard's life (`arguments` to
// mount, the folder last). Mounting needs root; `why` says what kept it from
// happening.
class Mount {
public:
    Mount(const QString& folder, const QStringList& arguments, QString* why) : m_folder(folder) {
        if (!runsAsRoot()) {
            *why = s("mounting needs root");
            return;
        }
        m_mounted = QProcess::execute(s("mount"), arguments + QStringList{m_folder}) == 0;
        if (!m_mounted) *why = s("mount ") + arguments.join(QLatin1Char(' ')) + s(" failed");
    }
    ~Mount() {
        if (m_mounted) QProcess::execute(s("umount"), {m_folder});
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

// Makes `folder` read-only for this process while the guard lives: through
// its permission bits for an ordinary user, and for root, whom the bits do
// not stop, through a read-only mount of the folder over itself.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : m_folder(folder) {
        if (runsAsRoot()) {
            m_bind = std::make_unique<Mount>(folder, QStringList{s("--bind"), folder}, &m_why);
            m_done = m_bind->mounted() &&
                     QProcess::execute(s("mount"), {s("-o"), s("remount,ro,bind"), folder}) == 0;
            if (!m_done && m_bind->mounted()) m_why = s("the read-only remount failed");
            return;
        }
        m_done = QFile::setPermissions(
            folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        if (!m_done) m_why = s("cannot change the folder's permissions");
    }
    ~ReadOnlyFolder() {
        if (m_done && !m_bind)
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool done() const { return m_done; }
    QString why() const { return m_why; }

private:
    QString m_folder;
    QString m_why;
    bool m_done = false;
    std::unique_ptr<Mount> m_bind;
};

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString folderText(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

Fields padded(int n) { return {{s("n"), Value(n)}, {s("pad"), Value(QString(3000, u'x'))}}; }

}  // namespace

// A write the disk has no room for names the disk and the store's folder;
// what was stored before stays, and the failed write leaves nothing behind.
TEST_F(LocalStore, AFullDiskIsNamedWithTheStoresFolder) {
    auto store = open({.maxPages = 16});
    ASSERT_TRUE(store);
    int stored = 0;
    std::optional<StoreError> failed;
    for (; stored < 100 && !failed; ++stored) {
        const auto r = await(store->add(s("c"), padded(stored)));
        if (!r) failed = r.error();
    }
    ASSERT_TRUE(failed) << "the page limit was never reached";
    --stored;
    ASSERT_GT(stored, 0);
    const QString want = s("The disk that holds the document store (") + folderText(m_path) +
                         s(") is full (RESOURCE_EXHAUSTED)");
    EXPECT_EQ(failed->code, StatusCode::ResourceExhausted);
    EXPECT_EQ(failed->text(), want);

    const auto read = await(store->orderedRead(s("c"), s("n")));
    ASSERT_TRUE(read.has_value()) << read.error().text().toStdString();
    EXPECT_EQ(read->size(), stored);
    const auto updated =
        await(store->update(s("c"), read->front().id, {{s("more"), Value(QString(9000, u'y'))}}));
    ASSERT_FALSE(updated.has_value());
    EXPECT_EQ(updated.error().text(), want);
}

// Starting with the store's disk full says so and where, instead of a store
// that cannot be reached.
TEST(LocalStoreDisk, StartingOnAFullDiskNamesTheStoresFolder) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(s("disk"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QString why;
    const Mount disk(folder, {s("-t"), s("tmpfs"), s("-o"), s("size=256k"), s("tmpfs")}, &why);
    if (!disk.mounted()) GTEST_SKIP() << why.toStdString();
    const QString path = folder + s("/korvane.db");
    {
        auto store = openLocalBackend(path);
        ASSERT_TRUE(store.has_value()) << store.error().text().toStdString();
        ASSERT_TRUE(await((*store)->add(s("c"), {{s("n"), Value(1)}})).has_value());
    }
    ASSERT_FALSE(QFile::exists(path + s("-wal")));
    {
        QFile filler(folder + s("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

    const auto store = openLocalBackend(path);
    ASSERT_FALSE(store.has_value()) << "opened on a full disk";
    EXPECT_EQ(store.error().code, StatusCode::ResourceExhausted);
    EXPECT_EQ(store.error().text(), s("The disk that holds the document store (") +
                                        QDir::toNativeSeparators(folder) +
                                        s(") is full (RESOURCE_EXHAUSTED)"));
}

// A store in a folder this program cannot write opens for reading: the lists
// show, the window is told once where the store is and that it is read-only,
// and every write fails with that reason and changes nothing, also when a
// log and its index file were left writable beside it.
TEST(LocalStoreDisk, AReadOnlyStoreShowsItsListsAndRefusesWrites) {
    for (const bool logLeftBehind : {false, true}) {
        SCOPED_TRACE(logLeftBehind ? "log left behind" : "closed cleanly");
        QTemporaryDir dir;
        const QString written = dir.filePath(s("written/korvane.db"));
        const QString path = dir.filePath(s("store/korvane.db"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            auto store = openLocalBackend(written);
            ASSERT_TRUE(store.has_value()) << store.error().text().toStdString();
            for (int n : {1, 2}) ASSERT_TRUE(await((*store)->add(s("c"), {{s("n"), Value(n)}})));
            // While the store is open, its latest changes are in the log only.
            if (logLeftBehind) {
                for (const char* suffix : {"", "-wal", "-shm"}) {
                    ASSERT_TRUE(QFile::copy(written + s(suffix), path + s(suffix)));
                }
            }
        }
        if (!logLeftBehind) {
            ASSERT_TRUE(QFile::copy(written, path));
        }
        ASSERT_EQ(QFile::exists(path + s("-wal")), logLeftBehind);
        const QByteArray fileBefore = bytesOf(path);
        const QByteArray logBefore = bytesOf(path + s("-wal"));
        {
            ReadOnlyFolder readOnly(QFileInfo(path).absolutePath());
            if (!readOnly.done()) GTEST_SKIP() << readOnly.why().toStdString();
            QSignalSpy notices(&StoreNotices::instance(), &StoreNotices::problem);
            auto opened = openLocalBackend(path);
            ASSERT_TRUE(opened.has_value()) << opened.error().text().toStdString();
            auto store = *opened;
            for (int round = 0; round < 2; ++round) {
                const auto read = await(store->orderedRead(s("c"), s("n")));
                ASSERT_TRUE(read.has_value()) << read.error().text().toStdString();
                ASSERT_EQ(read->size(), 2);
                EXPECT_EQ(read->at(1).fields.value(s("n")), Value(2));
            }
            ASSERT_EQ(notices.size(), 1);
            EXPECT_EQ(notices[0][0].toString(),
                      s("The document store in ") + folderText(path) +
                          s(" is read-only: the lists show what it holds, but changes cannot "
                            "be saved"));

            const QString refused = s("The document store in ") + folderText(path) +
                                    s(" is read-only, so changes cannot be saved "
                                      "(PERMISSION_DENIED)");
            const auto added = await(store->add(s("c"), {{s("n"), Value(3)}}));
            const auto updated = await(store->update(s("c"), s("x"), {{s("n"), Value(4)}}));
            const auto removed = await(store->remove(s("c"), s("x")));
            for (const auto* error :
                 {added ? nullptr : &added.error(), updated ? nullptr : &updated.error(),
                  removed ? nullptr : &removed.error()}) {
                ASSERT_TRUE(error) << "a write succeeded in a read-only store";
                EXPECT_EQ(error->code, StatusCode::PermissionDenied);
                EXPECT_EQ(error->text(), refused);
            }
        }
        EXPECT_EQ(bytesOf(path), fileBefore);
        EXPECT_EQ(bytesOf(path + s("-wal")), logBefore);

        auto again = openLocalBackend(path);
        ASSERT_TRUE(again.has_value()) << again.error().text().toStdString();
        const auto read = await((*again)->orderedRead(s("c"), s("n")));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->size(), 2);
    }
}

// A store of the first schema in a read-only folder cannot take the step to
// the current one: it is read as it is, without update times, and a live
// query of it gets its set.
TEST(LocalStoreDisk, AReadOnlyStoreOfTheFirstSchemaIsReadAsItIs) {
    QTemporaryDir dir;
    const QString path = dir.filePath(s("store/korvane.db"));
    writeFirstSchema(path, {{"c", "a", {{s("n"), Value(2)}}}, {"c", "b", {{s("n"), Value(1)}}}});
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const QByteArray before = bytesOf(path);
    {
        ReadOnlyFolder readOnly(QFileInfo(path).absolutePath());
        if (!readOnly.done()) GTEST_SKIP() << readOnly.why().toStdString();
        QSignalSpy notices(&StoreNotices::instance(), &StoreNotices::problem);
        auto opened = openLocalBackend(path);
        ASSERT_TRUE(opened.has_value()) << opened.error().text().toStdString();
        auto store = *opened;
        ListenRecorder rec(s("n"));
        auto listening = store->listen(s("c"), s("n"), rec.callbacks());
        ASSERT_TRUE(QTest::qWaitFor([&] { return rec.hasSnapshot(); }));
        ASSERT_EQ(rec.orderedIds(), (QStringList{s("b"), s("a")}));
        for (const auto& d : rec.log().snapshot) EXPECT_EQ(d.updateTime, 0);
        // The listen told the window, as a first read would have.
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0][0].toString().contains(s("is read-only")));
        const auto read = await(store->equalityRead(s("c"), s("n"), Value(1)));
        ASSERT_TRUE(read.has_value()) << read.error().text().toStdString();
        ASSERT_EQ(read->size(), 1);
        EXPECT_EQ(read->front().id, s("b"));
    }
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(RawDb(path).text("PRAGMA user_version"), s("1"));
}

// A read-only folder without a store in it has nothing to show.
TEST(LocalStoreDisk, NoStoreIsCreatedInAReadOnlyFolder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(s("store/korvane.db"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ReadOnlyFolder readOnly(QFileInfo(path).absolutePath());
    if (!readOnly.done()) GTEST_SKIP() << readOnly.why().toStdString();
    const auto store = openLocalBackend(path);
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error().code, StatusCode::PermissionDenied);
    EXPECT_EQ(store.error().text(), s("The folder ") + folderText(path) +
                                        s(" is read-only, so the document store cannot be "
                                          "created there (PERMISSION_DENIED)"));
    EXPECT_FALSE(QFile::exists(path));
}

// Closing folds the log into the file and removes the log and its index
// file; later calls fail instead of touching the file.
TEST_F(LocalStore, ClosingLeavesOnlyTheFileAndRefusesLaterCalls) {
    auto store = open();
    ASSERT_TRUE(store);
    for (int n = 0; n < 3; ++n) (void)store->add(s("c"), {{s("n"), Value(n)}});
    ASSERT_TRUE(await(store->orderedRead(s("c"), s("n"))).has_value());
    ASSERT_TRUE(QFile::exists(m_path + s("-wal")));
    store->close();
    EXPECT_FALSE(QFile::exists(m_path + s("-wal")));
    EXPECT_FALSE(QFile::exists(m_path + s("-shm")));
    const auto late = await(store->add(s("c"), {{s("n"), Value(9)}}));
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().code, StatusCode::Unavailable);
    ListenRecorder rec(s("n"));
    auto listening = store->listen(s("c"), s("n"), rec.callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.log().statuses.isEmpty(); }));
    EXPECT_EQ(rec.log().statuses.front().state, ListenStatus::State::Failed);
    EXPECT_FALSE(rec.hasSnapshot());
    listening.reset();
    store.reset();

    store = open();
    const auto read = await(store->orderedRead(s("c"), s("n")));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), 3);
}

}  // namespace korvane::testing
