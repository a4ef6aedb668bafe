#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimeZone>
#include <cmath>
#include <cstring>
#include <limits>

#include "conformance.h"
#include "core/row_block.h"
#include "local_fixture.h"
#include "store/display_row.h"
#include "store/local/crc32.h"
#include "store/local/field_codec.h"
#include "store/local/local_backend.h"
#include "store/local/record_rows.h"
#include "store/local/sqlite_store.h"
#include "store/store_notices.h"

namespace korvane::testing {

using namespace korvane::store;
using namespace korvane::testing::localstore;

// The factory takes a new path on each call, so the stores it makes share no data. A failed open
// is recorded here and handed on as null.
INSTANTIATE_TEST_SUITE_P(Embedded, StoreConformance,
                         ::testing::Values(BackendFactory{"Embedded",
                                                          []() -> std::shared_ptr<Backend> {
                                                              StoreSettings settings;
                                                              settings.localPath = freshPath();
                                                              auto b = openLocalBackend(settings);
                                                              EXPECT_TRUE(b.has_value())
                                                                  << b.error().text().toStdString();
                                                              return b.value_or(nullptr);
                                                          },
                                                          true}),
                         backendFactoryName);

namespace {

TEST_F(LocalStore, CreatesItsFolderAndSchemaAndKeepsDataAcrossReopening) {
    ASSERT_FALSE(QDir(QFileInfo(m_path).absolutePath()).exists());
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(await(store->add(s("inventory"), {{s("asset_id"), Value(s("A1"))}})).has_value());
    store.reset();

    {
        RawDb raw(m_path);
        EXPECT_EQ(raw.text("PRAGMA user_version"), s("2"));
        EXPECT_EQ(raw.text("PRAGMA journal_mode"), s("wal"));
    }
    store = open();
    const auto docs = await(store->orderedRead(s("inventory"), s("asset_id")));
    ASSERT_TRUE(docs.has_value());
    ASSERT_EQ(docs->size(), 1);
    EXPECT_EQ(docs->front().fields.value(s("asset_id")), Value(s("A1")));
}

// A continuation without a context runs in the thread that finishes the future, or at once if the
// future is already finished. An unfinished continuation right after add() therefore shows that
// the result was not delivered during the call, and the recorded thread shows where it was
// delivered.
TEST_F(LocalStore, CompletesLaterOnTheCallingThread) {
    auto store = open();
    ASSERT_TRUE(store);
    auto future = store->add(s("c"), {{s("a"), Value(1)}});
    QThread* ranOn = nullptr;
    auto seen = future.then([&ranOn](const StoreResult<DocumentData>& r) {
        ranOn = QThread::currentThread();
        return r;
    });
    EXPECT_FALSE(seen.isFinished());
    ASSERT_TRUE(await(seen).has_value());
    EXPECT_EQ(ranOn, QThread::currentThread());
}

// A read's documents keep the store open until the last of them is gone,
// wherever that is: the read is freed on a worker,
// and the store then ends on the thread that opened it.
TEST_F(LocalStore, ReadDocumentsOutliveTheStoreHandle) {
    auto store = open();
    ASSERT_TRUE(store);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(await(store->add(s("c"), {{s("n"), Value(i)}})));
    auto docs = await(CollectionReference(store, s("c")).orderBy(s("n")));
    ASSERT_TRUE(docs.has_value());
    ASSERT_EQ(docs->size(), 3);
    // Watches the store without holding it, so that after the reset below only the documents and
    // the read's future can keep it alive.
    std::weak_ptr<Backend> alive = store;
    store.reset();
    Document kept = docs->at(1);
    docs = Documents();
    // The read's future lets go of its copy on a worker once it is done.
    for (int round = 0; round < 2; ++round) {
        // Two rounds, since work finished on the pool can post events and handled events can start
        // work on the pool. The check after the loop then sees the kept document as the remaining
        // owner, not a leftover copy of the list.
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
    }
    EXPECT_FALSE(alive.expired());
    EXPECT_EQ(kept.field(s("n")), Value(1));
    EXPECT_EQ(kept.reference().id(), kept.id());

    QThreadPool pool;
    // The lambda owns the last document, so it is destroyed together with the task on a pool
    // thread. The store has to be gone once the pool is done, with no further events processed
    // here.
    pool.start([held = std::move(kept)] {});
    pool.waitForDone();
    EXPECT_TRUE(alive.expired());
}

TEST_F(LocalStore, WritesQueuedWhenTheStoreClosesStillLand) {
    auto store = open();
    ASSERT_TRUE(store);
    // The futures are dropped and nothing is awaited before the reset, so the store is closed
    // while writes may still be queued. The reopened store has to show all 50.
    for (int i = 0; i < 50; ++i) (void)store->add(s("c"), {{s("n"), Value(i)}});
    store.reset();

    store = open();
    const auto docs = await(store->orderedRead(s("c"), s("n")));
    ASSERT_TRUE(docs.has_value());
    EXPECT_EQ(docs->size(), 50);
}

TEST_F(LocalStore, AFileThatIsNoDatabaseIsReportedAndLeftAlone) {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QByteArray garbage;
    // The first bytes are 7 and 138, which cannot match the "SQLite format 3" text that opens a
    // database file. The pattern is fixed, so the comparison at the end shows that the refused
    // open wrote nothing.
    for (int i = 0; i < 8192; ++i) garbage.append(char((i * 131 + 7) % 251));
    {
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    const auto r = openLocalBackend(m_path);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, StatusCode::DataLoss);
    EXPECT_TRUE(r.error().message.contains(s("not a database"))) << r.error().text().toStdString();
    EXPECT_EQ(fileBytes(), garbage);
}

TEST_F(LocalStore, DamagedPagesFailReadsInsteadOfReturningLess) {
    {
        auto store = open();
        ASSERT_TRUE(store);
        // The padding alone comes to 300 * 200 = 60000 characters, which spreads the data over
        // many pages. The read that follows shows the file is sound before it is damaged.
        for (int i = 0; i < 300; ++i)
            (void)store->add(s("c"), {{s("n"), Value(i)}, {s("pad"), Value(QString(200, u'x'))}});
        ASSERT_TRUE(await(store->orderedRead(s("c"), s("n"))).has_value());
    }  // closing the last connection folds the journal into the file
    QByteArray bytes = fileBytes();
    ASSERT_GT(bytes.size(), 16 * 4096);
    // The first 4096 bytes keep the database header, so the file still passes for a SQLite
    // database and the damage lies in the pages behind it. At an offset divisible by 4096 the
    // pattern gives 0, which is not a b-tree page type, so a 4096-byte page cannot pass for a
    // valid, emptier one.
    for (qsizetype i = 4096; i < bytes.size(); ++i) bytes[i] = char((i * 37) & 0xFF);
    {
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Opened directly, not through open(), because a refusal is an accepted outcome here and
    // open() would record it as a test failure.
    auto store = openLocalBackend(m_path);
    if (!store) {  // damage found while opening is as good
        EXPECT_EQ(store.error().code, StatusCode::DataLoss) << store.error().text().toStdString();
        return;
    }
    const auto r = await((*store)->orderedRead(s("c"), s("n")));
    ASSERT_FALSE(r.has_value()) << "read " << r->size() << " documents from a damaged file";
    EXPECT_EQ(r.error().code, StatusCode::DataLoss) << r.error().text().toStdString();
}

TEST_F(LocalStore, AnotherProgramsDatabaseIsNotTouched) {
    // With tables, or emptied again: either way the file holds someone's bytes.
    for (const char* sql : {"CREATE TABLE notes(t TEXT)", "CREATE TABLE t(x); DROP TABLE t"}) {
        m_path = freshPath();
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        {
            // The connection has to close before the bytes are taken, so that they are the file's
            // final state. The second statement pair leaves a file with no tables but with pages
            // in it, which shows that an empty schema is not enough for the store to claim a file.
            RawDb raw(m_path);
            ASSERT_EQ(raw.exec(sql), SQLITE_OK);
        }
        const QByteArray before = fileBytes();
        // Without this check, two failed reads of the file would compare equal and the test would
        // pass without proving anything.
        ASSERT_FALSE(before.isEmpty());
        const auto r = openLocalBackend(m_path);
        ASSERT_FALSE(r.has_value()) << sql;
        EXPECT_EQ(r.error().code, StatusCode::FailedPrecondition);
        EXPECT_TRUE(r.error().message.contains(m_path)) << r.error().text().toStdString();
        EXPECT_EQ(fileBytes(), before) << sql;
    }

    // A file with nothing in it is nobody's data: it becomes the store.
    m_path = freshPath();
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Opening for writing creates the file and the temporary closes it again, which leaves zero
    // bytes at the path.
    QFile(m_path).open(QIODevice::WriteOnly);
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_TRUE(await(store->add(s("c"), {{s("n"), Value(1)}})).has_value());
}

// Deleted or replaced under the running program, the file would take the
// write with it: the write fails instead of being reported as stored.
TEST_F(LocalStore, WritesFailOnceTheFileIsNoLongerAtItsPath) {
    const std::function<void(const QString&)> changes[] = {
        [](const QString& path) { QFile::remove(path); },
        [](const QString& path) {
            // The copy puts a readable database back at the path, but it is a different file from
            // the one the store has open. Checking merely that something exists at the path would
            // miss this.
            QFile::rename(path, path + s(".old"));
            QFile::copy(path + s(".old"), path);
        },
    };
    for (const auto& change : changes) {
        m_path = freshPath();
        auto store = open();
        ASSERT_TRUE(store);
        ASSERT_TRUE(await(store->add(s("c"), {{s("n"), Value(1)}})).has_value());
        change(m_path);
        const auto added = await(store->add(s("c"), {{s("n"), Value(2)}}));
        // No document was given the id "x". The expected FailedPrecondition with the path in its
        // message shows that the lost file is what gets reported, not the missing document.
        const auto updated = await(store->update(s("c"), s("x"), {{s("n"), Value(3)}}));
        const auto removed = await(store->remove(s("c"), s("x")));
        ASSERT_FALSE(added.has_value());
        ASSERT_FALSE(updated.has_value());
        ASSERT_FALSE(removed.has_value());
        for (const StoreError& error : {added.error(), updated.error(), removed.error()}) {
            EXPECT_EQ(error.code, StatusCode::FailedPrecondition);
            EXPECT_TRUE(error.message.contains(m_path)) << error.text().toStdString();
        }
    }
}

// Whatever keeps one record from reading, the rest of the collection shows
// and the record is reported once, on standard error by id and to the window.
TEST_F(LocalStore, ADamagedRecordIsSkippedAndReportedOnce) {
    const struct {
        const char* damage;
        QByteArray (*change)(QByteArray);
        const char* reason;
    } cases[] = {
        {"truncated", [](QByteArray r) { return r.left(4); }, "damaged document record"},
        {"one byte changed",
         [](QByteArray r) {
             // XOR with a non-zero value changes the byte whatever it was, and the length stays
             // the same, so the case depends on the checksum and not on running out of bytes.
             r[r.size() / 2] = char(r[r.size() / 2] ^ 0x04);
             return r;
         },
         "checksum"},
        // Earlier format, one field "n" of kind 42.
        {"kind unknown to this build", [](QByteArray) { return QByteArray("\x01\x01\x01n\x2a"); },
         "Unrecognized type: 42"},
        {"format unknown to this build",
         [](QByteArray r) {
             // Byte 0 holds the record's format number. An unknown one has to be named as such
             // instead of being reported as plain damage.
             r[0] = char(9);
             return r;
         },
         "record format 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        m_path = freshPath();
        auto store = open();
        ASSERT_TRUE(store);
        QString damaged;
        for (int i = 0; i < 3; ++i) {
            const auto r =
                await(store->add(s("c"), {{s("n"), Value(i)}, {s("k"), Value(s("same"))}}));
            ASSERT_TRUE(r.has_value());
            // The middle record is the one damaged, so getting 0 and 2 back shows that a read goes
            // on past it and does not stop there.
            if (i == 1) damaged = r->id;
        }
        {
            RawDb raw(m_path);
            // Only the fields column of the documents table is changed. What the store looks
            // documents up by stays as it was, so both kinds of read below still come upon the
            // damaged record.
            ASSERT_TRUE(raw.setRecord(damaged, c.change(raw.record(damaged))));
        }
        // Set up after the writes and the damage, so that the counts below cover the reads alone.
        QSignalSpy notices(&StoreNotices::instance(), &StoreNotices::problem);
        ::testing::internal::CaptureStderr();
        // Two rounds of two reads meet the same damaged record four times, yet one notice and one
        // line naming the id are expected.
        for (int round = 0; round < 2; ++round) {
            const auto ordered = await(store->orderedRead(s("c"), s("n")));
            ASSERT_TRUE(ordered.has_value()) << ordered.error().text().toStdString();
            ASSERT_EQ(ordered->size(), 2);
            EXPECT_EQ(ordered->at(0).fields.value(s("n")), Value(0));
            EXPECT_EQ(ordered->at(1).fields.value(s("n")), Value(2));
            const auto equal = await(store->equalityRead(s("c"), s("k"), Value(s("same"))));
            ASSERT_TRUE(equal.has_value());
            EXPECT_EQ(equal->size(), 2);
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0][0].toString(), s("1 stored record could not be read"));
        EXPECT_NE(err.find(damaged.toStdString()), std::string::npos) << err;
        // The first and the last occurrence coincide only if the id is printed once. The check
        // before this one rules out that both are npos.
        EXPECT_EQ(err.find(damaged.toStdString()), err.rfind(damaged.toStdString())) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
}

// Records written before they carried a checksum still read, and a change
// writes the document back in the current form.
TEST_F(LocalStore, RecordsOfTheEarlierFormatReadAndAreRewrittenOnChange) {
    auto store = open();
    ASSERT_TRUE(store);
    const auto added = await(store->add(s("c"), {{s("k"), Value(s("abc"))}, {s("n"), Value(7)}}));
    ASSERT_TRUE(added.has_value());
    {
        // Format 1: two fields, "k" the text "abc" and "n" the integer 7.
        RawDb raw(m_path);
        // The bytes read as format 01 and count 02, then the entries. 01 6b is a name of one byte,
        // "k"; 06 is the text kind, 03 its length and 61 62 63 "abc". 01 6e is the name "n"; 03 is
        // the integer kind, followed by 7 as eight bytes, lowest first. No checksum follows.
        ASSERT_TRUE(raw.setRecord(added->id, QByteArray::fromHex("010201"
                                                                 "6b0603616263"
                                                                 "016e030700000000000000")));
    }
    const auto read = await(store->orderedRead(s("c"), s("n")));
    ASSERT_TRUE(read.has_value()) << read.error().text().toStdString();
    ASSERT_EQ(read->size(), 1);
    EXPECT_EQ(read->front().fields, added->fields);

    ASSERT_TRUE(await(store->update(s("c"), added->id, {{s("n"), Value(8)}})).has_value());
    // The first byte is the format number: 1 in the record planted above, 2 in the one the update
    // has written. The raw connection is a temporary and closes at the end of this statement.
    const QByteArray rewritten = RawDb(m_path).record(added->id);
    ASSERT_FALSE(rewritten.isEmpty());
    EXPECT_EQ(int(rewritten[0]), 2);
    // Finding the document by its new number shows that the update also reached what equality
    // reads search by. The text "abc" was not part of the update and has to survive the rewrite.
    const auto again = await(store->equalityRead(s("c"), s("n"), Value(8)));
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(again->size(), 1);
    EXPECT_EQ(again->front().fields.value(s("k")), Value(s("abc")));
}

// An update "unchanged since" a time writes only while the record still has
// it: with an older one it changes nothing and fails FAILED_PRECONDITION;
// the time a read by id or by value gives is the one that passes.
TEST_F(LocalStore, AnUpdateUnchangedSinceAnOlderTimeWritesNothing) {
    auto store = open();
    ASSERT_TRUE(store);
    const auto added = await(store->add(s("c"), {{s("n"), Value(1)}}));
    ASSERT_TRUE(added.has_value());
    const qint64 first = added->updateTime;
    ASSERT_NE(first, 0);
    ASSERT_TRUE(await(store->update(s("c"), added->id, {{s("n"), Value(2)}}, first)).has_value());
    const auto byId = await(store->get(s("c"), {added->id}));
    ASSERT_TRUE(byId.has_value());
    ASSERT_EQ(byId->size(), 1);
    const qint64 second = byId->front().updateTime;
    EXPECT_GT(second, first);

    const auto stale = await(store->update(s("c"), added->id, {{s("n"), Value(3)}}, first));
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error().code, StatusCode::FailedPrecondition);
    const auto kept = await(store->equalityRead(s("c"), s("n"), Value(2)));
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->size(), 1);
    EXPECT_EQ(kept->front().updateTime, second);
    EXPECT_TRUE(await(store->update(s("c"), added->id, {{s("n"), Value(3)}}, second)).has_value());
}

// An update writes only the fields it names: another field keeps its stored
// bytes, even a text that is not valid UTF-8 and would not survive a
// decode and re-encode.
TEST_F(LocalStore, AnUpdateKeepsTheStoredBytesOfEveryFieldItDoesNotName) {
    auto store = open();
    ASSERT_TRUE(store);
    const auto added = await(store->add(
        s("c"), {{s("description"), Value(s("x"))}, {s("requiredResources"), Value(s("old"))}}));
    ASSERT_TRUE(added.has_value());
    const auto text = [](const QByteArray& name, const QByteArray& bytes) {
        return char(name.size()) + name + char(6) + char(bytes.size()) + bytes;
    };
    const auto sealed = [](QByteArray body) {
        const quint32 sum = local::crc32(body.constData(), body.size());
        for (int i = 0; i < 4; ++i) body.append(char(quint8(sum >> (8 * i))));
        return body;
    };
    const QByteArray invalid("pump \xff\xfe\xc3 seal", 13);
    for (const char format : {char(1), char(2)}) {
        SCOPED_TRACE(int(format));
        QByteArray stored = QByteArray(1, format) + char(2) + text("description", invalid) +
                            text("requiredResources", "old");
        if (format == 2) stored = sealed(stored);
        ASSERT_TRUE(RawDb(m_path).setRecord(added->id, stored));

        ASSERT_TRUE(
            await(store->update(s("c"), added->id, {{s("requiredResources"), Value(s("new"))}}))
                .has_value());
        EXPECT_EQ(RawDb(m_path).record(added->id),
                  sealed(QByteArray(1, char(2)) + char(2) + text("description", invalid) +
                         text("requiredResources", "new")));
        const auto read =
            await(store->equalityRead(s("c"), s("requiredResources"), Value(s("new"))));
        ASSERT_TRUE(read.has_value()) << read.error().text().toStdString();
        EXPECT_EQ(read->size(), 1);
    }

    // A new field goes in its place by name; a damaged record is not
    // written over.
    ASSERT_TRUE(await(store->update(s("c"), added->id, {{s("a"), Value(s("first"))}})).has_value());
    EXPECT_EQ(RawDb(m_path).record(added->id),
              sealed(QByteArray(1, char(2)) + char(3) + text("a", "first") +
                     text("description", invalid) + text("requiredResources", "new")));
    QByteArray damaged = RawDb(m_path).record(added->id);
    damaged[5] = char(damaged[5] ^ 1);
    ASSERT_TRUE(RawDb(m_path).setRecord(added->id, damaged));
    const auto refused = await(store->update(s("c"), added->id, {{s("a"), Value(s("second"))}}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, StatusCode::DataLoss);
    EXPECT_EQ(RawDb(m_path).record(added->id), damaged);
}

TEST_F(LocalStore, ALockedFileFailsWritesWithUnavailableUntilReleased) {
    // The short timeout lets the blocked write give up after about 50 ms, which keeps the test
    // quick.
    auto store = open({.busyTimeoutMs = 50});
    ASSERT_TRUE(store);
    ASSERT_TRUE(await(store->add(s("c"), {{s("n"), Value(1)}})).has_value());

    RawDb other(m_path);
    // In WAL mode an exclusive transaction keeps other writers out but not readers. That is why
    // the write below fails while the read after it succeeds.
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    const auto locked = await(store->add(s("c"), {{s("n"), Value(2)}}));
    ASSERT_FALSE(locked.has_value());
    EXPECT_EQ(locked.error().code, StatusCode::Unavailable);
    EXPECT_TRUE(locked.error().message.contains(s("locked")))
        << locked.error().text().toStdString();
    const auto read = await(store->orderedRead(s("c"), s("n")));
    ASSERT_TRUE(read.has_value()) << read.error().text().toStdString();
    // One document, so the failed write left nothing behind.
    EXPECT_EQ(read->size(), 1);

    ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
    EXPECT_TRUE(await(store->add(s("c"), {{s("n"), Value(3)}})).has_value());
}

TEST_F(LocalStore, OrderedReadIsOneIndexScanWithoutSorting) {
    auto store = open();
    ASSERT_TRUE(store);
    // The store was opened only to create its schema. The plan is then made on a plain connection,
    // which needs the tables but no bound parameters.
    store.reset();
    RawDb raw(m_path);
    const QByteArray sql = QByteArray("EXPLAIN QUERY PLAN ") + local::SqliteStore::orderedReadSql();
    const QString plan = raw.texts(sql.constData()).join(u'\n');
    // The first two checks expect a search by key in f and a lookup by row id in d. SQLite names a
    // TEMP B-TREE in the plan when it has to sort, so its absence means the rows already come out
    // in order.
    EXPECT_TRUE(plan.contains(s("SEARCH f USING PRIMARY KEY"))) << plan.toStdString();
    EXPECT_TRUE(plan.contains(s("SEARCH d USING INTEGER PRIMARY KEY"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(s("TEMP B-TREE"))) << plan.toStdString();
}

TEST_F(LocalStore, NumbersMatchAcrossKindsAndNearTheInt64Edges) {
    auto store = open();
    ASSERT_TRUE(store);
    const QString c = s("c");
    auto add = [&](const Value& v) {
        const auto r = await(store->add(c, {{s("v"), v}}));
        EXPECT_TRUE(r.has_value());
        return r ? r->id : QString();
    };
    const QString one = add(Value(1));
    const QString oneReal = add(Value(1.0));
    const QString zero = add(Value(0));
    const QString negZero = add(Value(-0.0));
    const QString nan = add(Value(std::nan("")));
    const QString max = add(Value(std::numeric_limits<qint64>::max()));
    // 2^63 is one above the largest qint64. Converted to double, that largest value rounds up to
    // 2^63, so a comparison made in doubles would call the two equal; here they must stay apart.
    // At the low end -2^63 is exact in both kinds, so min and minReal do match.
    const QString twoTo63 = add(Value(9223372036854775808.0));
    const QString min = add(Value(std::numeric_limits<qint64>::min()));
    const QString minReal = add(Value(-9223372036854775808.0));

    // Integer and real match by numeric value, 0 matches -0.0, and NaN matches itself, unlike in
    // plain double comparison. The text "1" and true match no number, hence their empty lists.
    const struct {
        Value probe;
        QStringList ids;
    } cases[] = {
        {Value(1), {one, oneReal}},
        {Value(1.0), {one, oneReal}},
        {Value(0.0), {zero, negZero}},
        {Value(std::nan("")), {nan}},
        {Value(std::numeric_limits<qint64>::max()), {max}},
        {Value(9223372036854775808.0), {twoTo63}},
        {Value(std::numeric_limits<qint64>::min()), {min, minReal}},
        {Value(s("1")), {}},
        {Value(true), {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.probe.displayText().toStdString());
        const auto r = await(store->equalityRead(c, s("v"), k.probe));
        ASSERT_TRUE(r.has_value());
        QStringList got;
        for (const auto& d : *r) got << d.id;
        QStringList want = k.ids;
        // Only the expected list is sorted, so the test also requires an equality read to return
        // its documents in ascending id order.
        want.sort();
        EXPECT_EQ(got, want);
    }

    const auto ordered = await(store->orderedRead(c, s("v")));
    ASSERT_TRUE(ordered.has_value());
    QStringList got;
    for (const auto& d : *ordered) got << d.id;
    // Equal values are ordered by id. The ids come from the store, so which of two equal values is
    // first is known only at run time.
    auto pair = [](QString a, QString b) { return a < b ? QStringList{a, b} : QStringList{b, a}; };
    // NaN sorts below every other number, even the smallest qint64, and the largest qint64 comes
    // before 2^63.
    const QStringList want = QStringList{nan} + pair(min, minReal) + pair(zero, negZero) +
                             pair(one, oneReal) + QStringList{max, twoTo63};
    EXPECT_EQ(got, want);
}

// The order key must agree with the store's comparison for every pair.
TEST(OrderKey, AgreesWithValueOrderAndEquality) {
    const double inf = std::numeric_limits<double>::infinity();
    const qint64 big = std::numeric_limits<qint64>::max();
    const qint64 small = std::numeric_limits<qint64>::min();
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    // The list need not be sorted, since compareValues gives the expected order for each pair. It
    // holds neighbours that a lossy key would merge: 9007199254740993 is 2^53 + 1, which no double
    // can hold, and it stands between the doubles for 2^53 and 2^53 + 2. "a", "a" with U+0000 and
    // "ab" test prefixes. U+FFFF and the emoji sort one way by UTF-8 bytes and the other way by
    // UTF-16 units.
    const QList<Value> values{Value(),
                              Value(false),
                              Value(true),
                              Value(std::nan("")),
                              Value(-inf),
                              Value(small),
                              Value(-9223372036854775808.0),
                              Value(-9223372036854774784.0),
                              Value(small + 1),
                              Value(-1e300),
                              Value(-2.5),
                              Value(-1),
                              Value(-5e-324),
                              Value(0),
                              Value(-0.0),
                              Value(0.0),
                              Value(5e-324),
                              Value(2.2250738585072014e-308),
                              Value(0.5),
                              Value(1),
                              Value(1.0),
                              Value(1.0000000000000002),
                              Value(2),
                              Value(3),
                              Value(3.0),
                              Value(9007199254740992.0),
                              Value(qint64(9007199254740993)),
                              Value(9007199254740994.0),
                              Value(big - 1),
                              Value(big),
                              Value(9223372036854775808.0),
                              Value(1e300),
                              Value(inf),
                              Value(t.addMSecs(-1)),
                              Value(t),
                              Value(t.addSecs(1)),
                              Value(QString()),
                              Value(s(QByteArray("\0", 1).constData())),
                              Value(QString(QChar(0))),
                              Value(s("A")),
                              Value(s("a")),
                              Value(s("a").append(QChar(0))),
                              Value(s("ab")),
                              Value(s("\uffff")),
                              Value(s("😀")),
                              Value(ValueList{}),
                              Value(ValueList{Value()}),
                              Value(ValueList{Value(1)}),
                              Value(ValueList{Value(1.0)}),
                              Value(ValueList{Value(1), Value()}),
                              Value(ValueList{Value(s("a"))}),
                              Value(ValueList{Value(s("a")), Value(1)}),
                              Value(ValueList{Value(s("ab"))}),
                              Value(ValueList{Value(ValueList{})}),
                              Value(ValueMap{}),
                              Value(ValueMap{{QString(), Value()}}),
                              Value(ValueMap{{s("a"), Value(1)}}),
                              Value(ValueMap{{s("a"), Value(1)}, {s("b"), Value()}}),
                              Value(ValueMap{{s("a"), Value(2)}}),
                              Value(ValueMap{{s("b"), Value()}})};
    for (const auto& a : values) {
        const QByteArray ka = local::orderKey(a);
        for (const auto& b : values) {
            const QByteArray kb = local::orderKey(b);
            const auto want = compareValues(a, b);
            // Reduces the byte order of the keys to -1, 0 or 1, to be compared with the sign of
            // compareValues. As both loops run over the whole list, each pair is tested in both
            // directions and each value against itself.
            const int got = ka < kb ? -1 : kb < ka ? 1 : 0;
            EXPECT_EQ(got, want < 0   ? -1
                           : want > 0 ? 1
                                      : 0)
                << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
            // Equal keys must mean equal values and the reverse. For NaN against itself the keys
            // are the same bytes, so the values have to count as equal too.
            EXPECT_EQ(ka == kb, a == b)
                << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
        }
    }
}

TEST(FieldRecord, EveryTruncationIsReportedAsDamage) {
    const Fields fields{{s("a"), Value(ValueList{Value(s("text")), Value(2.5), Value(7)})},
                        {s("b"), Value(ValueMap{{s("k"), Value(true)}})},
                        {s("c"), Value(QDateTime::currentDateTime())}};
    const QByteArray whole = local::encodeFields(fields);
    const auto back = local::decodeFields(whole.constData(), whole.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, fields);
    // Starts at length 0, so an empty record counts as damage and not as a document without
    // fields. The full length is left out because it was decoded successfully just before.
    for (qsizetype n = 0; n < whole.size(); ++n) {
        const auto r = local::decodeFields(whole.constData(), n);
        ASSERT_FALSE(r.has_value()) << n;
        EXPECT_EQ(r.error().code, StatusCode::DataLoss) << n;
    }
    // A surplus byte is refused as well, so a record has to end exactly where its content does.
    const QByteArray longer = whole + '\0';
    EXPECT_FALSE(local::decodeFields(longer.constData(), longer.size()).has_value());
}

// A time's nanoseconds past its millisecond stay below a millisecond: more
// is damage, to a read and to an update's splice alike.
TEST(FieldRecord, AFineTimeWithAMillisecondOfNanosecondsIsDamage) {
    const auto record = [](quint64 extra) {
        QByteArray r = QByteArray(1, char(1)) + char(1) + char(1) + 't' + char(9);
        for (int i = 0; i < 8; ++i) r.append(char(i == 0 ? 5 : 0));
        for (int i = 0; i < 8; ++i) r.append(char(quint8(extra >> (8 * i))));
        return r;
    };
    const QByteArray fine = record(999999);
    const auto read = local::decodeFields(fine.constData(), fine.size());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value(s("t")).extraNanos(), 999999);
    const QByteArray over = record(1000000);
    const auto damaged = local::decodeFields(over.constData(), over.size());
    ASSERT_FALSE(damaged.has_value());
    EXPECT_EQ(damaged.error().code, StatusCode::DataLoss);
    const auto spliced = local::spliceFields(over.constData(), over.size(), {{s("n"), Value(1)}});
    ASSERT_FALSE(spliced.has_value());
    EXPECT_EQ(spliced.error().code, StatusCode::DataLoss);
}

// The stored checksum is the standard CRC-32, at every length around the
// eight bytes the computation takes at once.
TEST(FieldRecord, TheChecksumIsTheStandardCrc32) {
    // The lengths are 0, 1, 7, 8, 9 and 43. The first three stay below one block of eight, 8 fills
    // one exactly, 9 leaves one byte over, and 43 makes five blocks with three bytes over.
    const struct {
        const char* text;
        quint32 crc;
    } cases[] = {
        {"", 0x00000000u},          {"a", 0xE8B7BE43u},
        {"1234567", 0x5003699Fu},   {"12345678", 0x9AE0DAAFu},
        {"123456789", 0xCBF43926u}, {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(local::crc32(c.text, qsizetype(std::strlen(c.text))), c.crc) << c.text;
}

// Any one changed byte of a record, whichever byte and however changed, is
// found; without the checksum some changes read as other valid values.
TEST(FieldRecord, EveryChangedByteIsReportedAsDamage) {
    const Fields fields{{s("a"), Value(ValueList{Value(s("text")), Value(2.5), Value(7)})},
                        {s("b"), Value(ValueMap{{s("k"), Value(true)}})},
                        {s("c"), Value(QDateTime::currentDateTime())},
                        {s("d"), Value()}};
    const QByteArray whole = local::encodeFields(fields);
    // None of the masks is zero, so the byte does change. Mask 0x03 matters most at byte 0: it
    // turns format 2 into 1, the format without a checksum. The four checksum bytes are then left
    // over behind the entries, and the record has to be refused for that reason.
    for (const quint8 flip : {0x01, 0x02, 0x03, 0x10, 0x80, 0x7F, 0xFF}) {
        for (qsizetype i = 0; i < whole.size(); ++i) {
            QByteArray changed = whole;
            changed[i] = char(changed[i] ^ flip);
            const auto r = local::decodeFields(changed.constData(), changed.size());
            ASSERT_FALSE(r.has_value()) << "byte " << i << " ^ " << int(flip);
            // A changed format or kind byte can look like one this build does not know, which is
            // reported as Unimplemented. Either code will do, as long as no value is returned.
            EXPECT_TRUE(r.error().code == StatusCode::DataLoss ||
                        r.error().code == StatusCode::Unimplemented)
                << i;
        }
    }

    // A text of seven characters takes the eight bytes of a number: with the
    // kind changed from text to number, the earlier format reads a number.
    const QByteArray plain = QByteArray::fromHex("01010174060761626364656667");
    // Byte 4 is the kind, after the format, the count, the name length and "t". As text (6), the
    // rest is the length 07 and seven characters; as an integer (3), the same eight bytes are the
    // number. Both readings use up the 13 bytes exactly, so the structure alone cannot reveal the
    // change.
    QByteArray flipped = plain;
    flipped[4] = char(3);
    const auto unchecked = local::decodeFields(flipped.constData(), flipped.size());
    ASSERT_TRUE(unchecked.has_value());
    EXPECT_EQ(unchecked->value(s("t")).kind(), Value::Kind::Integer);
    const QByteArray checked = local::encodeFields({{s("t"), Value(s("abcdefg"))}});
    // Between the format byte and the checksum the two formats hold the same bytes. Offset 4 is
    // therefore the kind byte here too, and the same change is tested in both.
    ASSERT_EQ(checked.mid(1, plain.size() - 1), plain.mid(1));
    QByteArray checkedFlipped = checked;
    checkedFlipped[4] = char(3);
    const auto caught = local::decodeFields(checkedFlipped.constData(), checkedFlipped.size());
    ASSERT_FALSE(caught.has_value());
    EXPECT_EQ(caught.error().code, StatusCode::DataLoss);
}

// The overview's figures at the size of a large department: 100,000 records
// written straight into the file in one transaction, then counted and summed
// through the backend.
TEST_F(LocalStore, AggregationOverAHundredThousandDocuments) {
    auto store = open();
    ASSERT_TRUE(store);
    constexpr int count = 100'000;
    {
        RawDb raw(m_path);
        ASSERT_EQ(raw.exec("BEGIN"), SQLITE_OK);
        sqlite3_stmt* doc = nullptr;
        sqlite3_stmt* index = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw.db,
                                     "INSERT INTO documents(collection, id, fields) "
                                     "VALUES('inventory', ?1, ?2)",
                                     -1, &doc, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_prepare_v2(raw.db,
                                     "INSERT INTO field_index(collection, field, key, id, doc) "
                                     "VALUES('inventory', ?1, ?2, ?3, ?4)",
                                     -1, &index, nullptr),
                  SQLITE_OK);
        for (int i = 0; i < count; ++i) {
            // Every tenth "Done"; quantities i % 7, every hundredth a text.
            const Fields fields{
                {s("status"), Value(s(i % 10 == 0 ? "Done" : "Open"))},
                {s("quantity"), i % 100 == 1 ? Value(s("many")) : Value(qint64(i % 7))}};
            const QByteArray id = QByteArray::number(i);
            const QByteArray record = local::encodeFields(fields);
            sqlite3_bind_text(doc, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(doc, 2, record.constData(), int(record.size()), SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(doc), SQLITE_DONE);
            sqlite3_reset(doc);
            const qint64 rowid = sqlite3_last_insert_rowid(raw.db);
            for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
                const QByteArray name = it.key().toUtf8();
                const QByteArray key = local::orderKey(it.value());
                sqlite3_bind_text(index, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                sqlite3_bind_blob(index, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(index, 3, id.constData(), int(id.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(index, 4, rowid);
                ASSERT_EQ(sqlite3_step(index), SQLITE_DONE);
                sqlite3_reset(index);
            }
        }
        sqlite3_finalize(doc);
        sqlite3_finalize(index);
        ASSERT_EQ(raw.exec("COMMIT"), SQLITE_OK);
    }
    qint64 total = 0;
    qint64 doneTotal = 0;
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 1) continue;
        total += i % 7;
        if (i % 10 == 0) doneTotal += i % 7;
    }

    const auto all = await(store->aggregate(s("inventory"), {std::nullopt, {s("quantity")}}));
    ASSERT_TRUE(all.has_value()) << all.error().text().toStdString();
    EXPECT_EQ(all->count, count);
    ASSERT_EQ(all->sums.size(), 1);
    EXPECT_PRED2(identical, all->sums[0], Value(total));
    const auto done = await(store->aggregate(
        s("inventory"), {AggregateQuery::Equals{s("status"), Value(s("Done"))}, {s("quantity")}}));
    ASSERT_TRUE(done.has_value()) << done.error().text().toStdString();
    EXPECT_EQ(done->count, count / 10);
    EXPECT_PRED2(identical, done->sums[0], Value(doneTotal));
    const auto other = await(store->aggregate(s("maintenance"), {}));
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->count, 0);
}

// A number's order key gives the number back, and a sum goes on in reals once
// whole numbers would leave the 64-bit range.
TEST(FieldRecord, SumsReadNumbersBackFromOrderKeys) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    const Value numbers[] = {Value(qint64(0)),
                             Value(qint64(1)),
                             Value(qint64(-7)),
                             Value(std::numeric_limits<qint64>::max()),
                             Value(std::numeric_limits<qint64>::min()),
                             Value(2.5),
                             Value(-0.125),
                             Value(1e300),
                             Value(tiny),
                             Value(-std::numeric_limits<double>::infinity())};
    for (const Value& n : numbers) {
        SCOPED_TRACE(n.displayText().toStdString());
        const auto back = local::numberOfOrderKey(local::orderKey(n));
        ASSERT_TRUE(back.has_value());
        EXPECT_PRED2(identical, *back, n);
    }
    EXPECT_FALSE(local::numberOfOrderKey(local::orderKey(Value(s("5")))).has_value());
    EXPECT_TRUE(std::isnan(local::numberOfOrderKey(local::orderKey(Value(std::nan(""))))
                               .value_or(Value())
                               .toDouble()));

    NumberSum sum;
    sum.add(Value(std::numeric_limits<qint64>::max()));
    sum.add(Value(s("skipped")));
    EXPECT_PRED2(identical, sum.total(), Value(std::numeric_limits<qint64>::max()));
    sum.add(Value(qint64(1)));
    EXPECT_PRED2(identical, sum.total(), Value(9223372036854775808.0));
}

// Records are written in name order; one whose names come out of order or
// twice (damaged, or written by hand) still reads in name order, a repeated
// name keeping its last value, with shared texts as without.
TEST(FieldRecord, NamesOutOfOrderOrRepeatedReadInNameOrder) {
    // One record per entry: the format byte and a count of 1, then the entry
    // and the checksum.
    const auto entry = [](const char* name, int value) {
        // With 1 as the value, "b" gives 01 62 03, then 01 and seven zero bytes: name length,
        // name, integer kind and the number.
        return local::encodeFields({{QString::fromUtf8(name), Value(value)}}).chopped(4).mid(2);
    };
    const QByteArray head(1, char(1));  // the earlier format, without a checksum
    // The count is 4 because it counts entries, not distinct names: "b" is there twice, and its
    // later value 3 has to replace 1.
    const QByteArray record = head + char(4) + entry("b", 1) + entry("a", 2) + entry("b", 3) +
                              entry("\xc3\xa9", 4);  // "é" sorts after the ASCII names
    const Fields want{{s("a"), Value(2)}, {s("b"), Value(3)}, {QStringLiteral("\u00e9"), Value(4)}};
    SharedTexts texts;
    // The first pass decodes without shared texts and the second with them. Both have to give the
    // same result.
    for (SharedTexts* shared : {static_cast<SharedTexts*>(nullptr), &texts}) {
        const auto read = local::decodeFields(record.constData(), record.size(), shared);
        ASSERT_TRUE(read.has_value()) << read.error().text().toStdString();
        // The names are compared as a list, so their order is checked as well as which ones are
        // present.
        EXPECT_EQ(read->keys(), want.keys());
        EXPECT_EQ(*read, want);
    }
}

// A record decoded straight into a list's entry gives, after the parts
// already there, the order key and the cells as the record's fields and
// their row give them, in UTF-8: texts not ASCII or not UTF-8 at all, a name
// stored twice (the last counts), names not ASCII, numbers and times.
TEST(FieldRecord, DecodesIntoAListEntryAsThroughItsFields) {
    const auto entry = [](const QString& name, const Value& value) {
        return local::encodeFields({{name, value}}).chopped(4).mid(2);
    };
    const auto rawText = [](const QByteArray& name, const QByteArray& bytes) {
        return char(name.size()) + name + char(6) + char(bytes.size()) + bytes;
    };
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::LocalTime);
    const QByteArray mixed = QByteArray(1, char(1)) + char(10) +
                             rawText("b",
                                     "Pr\xc3\xbc"
                                     "fung \xc3\x9f") +
                             rawText("c", "\xff ok \xc3") + entry(s("d"), Value(qint64(-42))) +
                             entry(s("e"), Value(2.5)) + entry(s("f"), Value(when)) +
                             entry(s("g"), Value(ValueList{Value(s("x")), Value(true)})) +
                             rawText("b", "last") + entry(QStringLiteral("\u00e9"), Value(7)) +
                             rawText("\xc3\xa9", "second") +      // the same name: it counts
                             rawText("h", "\xef\xbb\xbfmarked");  // a read drops the mark
    const QByteArray plain = local::encodeFields(
        {{s("b"), Value(s("plain"))}, {s("d"), Value(qint64(5))}, {s("e"), Value(2.5)}});
    const QStringList keys{
        s("b"),       s("c"),    s("d"), s("e"), s("f"), s("g"), QStringLiteral("\u00e9"),
        s("missing"), QString(), s("b"), s("h")};

    local::RecordRows decoder(keys, s("b"));
    // Plain records around the other, through the same decoder.
    for (const QByteArray& record : {plain, mixed, plain}) {
        const auto fields = local::decodeFields(record.constData(), record.size());
        ASSERT_TRUE(fields.has_value()) << fields.error().text().toStdString();
        core::EntryTexts out;
        out.addPart(QByteArrayView("id"));
        const auto decoded = decoder.decode(record.constData(), record.size(), out);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().text().toStdString();
        ASSERT_EQ(out.parts(), 2 + keys.size());
        EXPECT_EQ(out.part(0), QByteArrayView("id"));
        EXPECT_EQ(out.part(1), local::orderKey(fields->value(s("b"))));
        const core::Row row = displayRow(*fields, keys, nullptr);
        for (qsizetype i = 0; i < keys.size(); ++i)
            EXPECT_EQ(out.part(2 + i), row.at(i).toUtf8()) << keys.at(i).toStdString();
        if (record == mixed) {
            EXPECT_EQ(out.part(2), QByteArrayView("last"));
            EXPECT_EQ(out.part(1), local::orderKey(Value(s("last"))));
            EXPECT_EQ(out.part(3), QByteArrayView("\xef\xbf\xbd ok \xef\xbf\xbd"));
            EXPECT_EQ(out.part(4), QByteArrayView("-42"));
            EXPECT_EQ(out.part(8), QByteArrayView("second"));
            EXPECT_EQ(out.part(9), QByteArrayView());
            EXPECT_EQ(out.part(12), QByteArrayView("marked"));
        }
    }

    // A damaged or unknown record fails as decodeFields fails on it, even
    // where the damage is in a field no key shows, and `out` stays as it was.
    const QByteArray unknownInList = QByteArray(1, char(1)) + char(2) + entry(s("b"), Value(1)) +
                                     char(1) + 'z' + char(7) + char(1) + char(0x63);
    QByteArray flipped = plain;
    flipped[3] = char(flipped[3] ^ 0x01);
    const QByteArray damaged[] = {unknownInList, plain.chopped(1), flipped, mixed + 'x',
                                  QByteArray(1, char(3))};
    for (const QByteArray& record : damaged) {
        const auto fields = local::decodeFields(record.constData(), record.size());
        ASSERT_FALSE(fields.has_value()) << record.toHex().toStdString();
        core::EntryTexts out;
        out.addPart(QByteArrayView("id"));
        out.addPart(QByteArrayView("kept"));
        const QByteArray before = out.bytes();
        const auto decoded = decoder.decode(record.constData(), record.size(), out);
        ASSERT_FALSE(decoded.has_value()) << record.toHex().toStdString();
        EXPECT_EQ(decoded.error().code, fields.error().code);
        EXPECT_EQ(decoded.error().message, fields.error().message);
        EXPECT_EQ(out.parts(), 2);
        EXPECT_EQ(out.bytes(), before);
    }
    EXPECT_EQ(local::decodeFields(unknownInList.constData(), unknownInList.size()).error().code,
              StatusCode::Unimplemented);
}

}  // namespace
}  // namespace korvane::testing
