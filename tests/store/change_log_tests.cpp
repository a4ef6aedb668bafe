// The embedded store's schema 2: the change log behind live queries, each
// record's update time, and the step from schema 1.
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>

#include "listen_conformance.h"
#include "local_fixture.h"
#include "store/local/local_listen.h"
#include "store/local/sqlite_store.h"
#include "support/quiet_wait.h"

namespace korvane::testing {

using namespace korvane::store;
using namespace korvane::testing::localstore;
using Kind = DocumentChange::Kind;

namespace {

const QString rank = QStringLiteral("rank");

qint64 nowNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

int logSize(const QString& path) {
    return RawDb(path).text("SELECT count(*) FROM change_log").toInt();
}

}  // namespace

// A store an earlier build wrote takes the step to schema 2 on opening:
// every record stays and reads as before, with the step's moment as its
// update time, and from then on its writes reach live queries.
TEST_F(LocalStore, AFirstSchemaStoreTakesTheStepAndKeepsEveryRecord) {
    const QList<Stored> docs = {
        {"inventory", "pump", {{s("asset_id"), Value(s("A2"))}, {s("qty"), Value(3)}}},
        {"inventory", "valve", {{s("asset_id"), Value(s("A1"))}, {s("qty"), Value(1.5)}}},
        {"inventory", "loose", {{s("qty"), Value(7)}}},
        {"users", "ann", {{s("email"), Value(s("ann@example.org"))}, {s("admin"), Value(true)}}},
    };
    writeFirstSchema(m_path, docs);
    ASSERT_FALSE(HasFatalFailure());

    const qint64 before = nowNs();
    auto store = open();
    ASSERT_TRUE(store);
    const qint64 after = nowNs();
    EXPECT_EQ(RawDb(m_path).text("PRAGMA user_version"), s("2"));

    const auto byAsset = await(store->orderedRead(s("inventory"), s("asset_id")));
    ASSERT_TRUE(byAsset.has_value()) << byAsset.error().text().toStdString();
    ASSERT_EQ(byAsset->size(), 2);
    EXPECT_EQ(byAsset->at(0).id, s("valve"));
    EXPECT_EQ(byAsset->at(1).id, s("pump"));
    const auto byQty = await(store->orderedRead(s("inventory"), s("qty")));
    ASSERT_TRUE(byQty.has_value());
    ASSERT_EQ(byQty->size(), 3);
    const auto admins = await(store->equalityRead(s("users"), s("admin"), Value(true)));
    ASSERT_TRUE(admins.has_value());
    ASSERT_EQ(admins->size(), 1);
    QList<DocumentData> all = *byQty + *admins;
    all.append(byAsset->front());
    for (const DocumentData& d : all) {
        const auto it = std::find_if(docs.cbegin(), docs.cend(),
                                     [&d](const Stored& x) { return s(x.id) == d.id; });
        ASSERT_NE(it, docs.cend());
        EXPECT_EQ(d.fields, it->fields) << d.id.toStdString();
        EXPECT_GE(d.updateTime, before) << d.id.toStdString();
        EXPECT_LE(d.updateTime, after) << d.id.toStdString();
    }

    ListenRecorder rec(s("qty"));
    auto listening = store->listen(s("inventory"), s("qty"), rec.callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.hasSnapshot(); }));
    ASSERT_TRUE(await(store->update(s("inventory"), s("loose"), {{s("qty"), Value(8)}})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.lastChangeOf(s("loose")).has_value(); }));
    EXPECT_EQ(rec.lastChangeOf(s("loose"))->kind, Kind::Changed);
    EXPECT_GT(rec.log().set[s("loose")].updateTime, after);
    listening.reset();

    // Opened again, it is at schema 2 already and nothing moves.
    store.reset();
    store = open();
    ASSERT_TRUE(store);
    const auto again = await(store->orderedRead(s("inventory"), s("qty")));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->size(), 3);
    EXPECT_EQ(again->front().updateTime, byQty->front().updateTime);
}

// A file a later build wrote is refused, saying so, and left as it was.
TEST_F(LocalStore, ALaterSchemaIsRefusedAndLeftUntouched) {
    {
        auto store = open();
        ASSERT_TRUE(store);
        ASSERT_TRUE(await(store->add(s("c"), {{s("n"), Value(1)}})).has_value());
        store->close();
    }
    ASSERT_EQ(RawDb(m_path).exec("PRAGMA user_version=3"), SQLITE_OK);
    const QByteArray bytes = fileBytes();
    const auto refused = openLocalBackend(m_path);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, StatusCode::FailedPrecondition);
    EXPECT_TRUE(refused.error().message.contains(s("written by a newer version (schema 3)")))
        << refused.error().message.toStdString();
    EXPECT_EQ(fileBytes(), bytes);
    EXPECT_EQ(RawDb(m_path).text("PRAGMA user_version"), s("3"));
}

// Every write that committed is in the log once, and a write that failed,
// for whatever reason, is not: the log names exactly the stored documents.
TEST_F(LocalStore, OnlyCommittedWritesAreLogged) {
    auto store = open({.maxPages = 16});
    ASSERT_TRUE(store);
    const auto taken = await(store->add(s("c"), {{s("n"), Value(0)}}));
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(await(store->create(s("c"), taken->id, {{s("n"), Value(1)}})).error().code,
              StatusCode::AlreadyExists);
    EXPECT_EQ(await(store->update(s("c"), s("missing"), {{s("n"), Value(1)}})).error().code,
              StatusCode::NotFound);
    // Only what exists is removed.
    EXPECT_EQ(await(store->remove(s("c"), s("missing"))).error().code, StatusCode::NotFound);
    EXPECT_EQ(logSize(m_path), 1);

    // Writes until the file is full: the one that did not fit is not logged.
    bool full = false;
    for (int n = 1; n < 200 && !full; ++n)
        full =
            !await(store->add(s("c"), {{s("n"), Value(n)}, {s("pad"), Value(QString(3000, u'x'))}}))
                 .has_value();
    ASSERT_TRUE(full) << "the page limit was never reached";
    RawDb raw(m_path);
    EXPECT_EQ(raw.text("SELECT count(*) FROM change_log"),
              raw.text("SELECT count(*) FROM documents"));
    EXPECT_EQ(
        raw.text("SELECT count(*) FROM change_log WHERE id NOT IN (SELECT id FROM documents)"),
        s("0"));
}

// The log keeps the latest writes only. A query that fell behind what was
// trimmed reads its set again and tells no more than what differs.
TEST_F(LocalStore, ATrimmedLogStillGivesEveryChangeAndNoOther) {
    constexpr int keep = 8;
    auto writer = local::SqliteStore::open(m_path, 5000, 0, keep);
    ASSERT_TRUE(writer.has_value()) << writer.error().text().toStdString();
    auto& w = **writer;
    for (const char* id : {"same", "edited", "dropped"})
        ASSERT_TRUE(w.create(s("c"), s(id), {{rank, Value(1)}}).has_value());

    // The store thread's work, done here: calls are collected as posted.
    auto reader = local::SqliteStore::open(m_path, 5000, 0, keep);
    ASSERT_TRUE(reader.has_value());
    std::vector<std::function<void()>> posted;
    local::LocalListeners listeners(
        [&posted](std::function<void()> call) { posted.push_back(call); });
    ListenRecorder rec(rank);
    auto shared = std::make_shared<local::ListenShared>(rec.callbacks());
    const auto deliver = [&posted] {
        for (auto& call : std::exchange(posted, {})) call();
    };
    listeners.add(shared, s("c"), rank, **reader);
    deliver();
    ASSERT_TRUE(rec.hasSnapshot());

    ASSERT_TRUE(w.update(s("c"), s("edited"), {{s("name"), Value(s("new"))}}).has_value());
    ASSERT_TRUE(w.remove(s("c"), s("dropped")).has_value());
    ASSERT_TRUE(w.create(s("c"), s("added"), {{rank, Value(2)}}).has_value());
    // Many writes elsewhere push this collection's entries out of the log.
    for (int i = 0; i < 4 * keep; ++i)
        ASSERT_TRUE(w.create(s("other"), QString::number(i), {{rank, Value(i)}}).has_value());
    EXPECT_LE(logSize(m_path), keep + keep / 8 + 1);

    listeners.poll(**reader);
    deliver();
    QStringList told;
    for (const auto& c : rec.log().changes) told << QString::number(int(c.kind)) + c.document.id;
    told.sort();
    EXPECT_EQ(told, (QStringList{QString::number(int(Kind::Added)) + s("added"),
                                 QString::number(int(Kind::Changed)) + s("edited"),
                                 QString::number(int(Kind::Removed)) + s("dropped")}));
    EXPECT_EQ(rec.orderedIds(), (QStringList{s("edited"), s("same"), s("added")}));
    EXPECT_TRUE(rec.faults().isEmpty()) << rec.faults().join(s("; ")).toStdString();

    // Caught up, a poll with nothing new tells nothing.
    const auto calls = rec.log().calls;
    listeners.poll(**reader);
    deliver();
    EXPECT_EQ(rec.log().calls, calls);
}

// A query whose first set came as rows remembers its ids as they were read,
// and tells the same changes through a trimmed log.
TEST_F(LocalStore, AQueryOfRowsCatchesUpThroughATrimmedLogToo) {
    constexpr int keep = 8;
    auto writer = local::SqliteStore::open(m_path, 5000, 0, keep);
    ASSERT_TRUE(writer.has_value()) << writer.error().text().toStdString();
    auto& w = **writer;
    for (const char* id : {"same", "edited", "dropped", "\u00E9t\u00E9"})
        ASSERT_TRUE(w.create(s("c"), QString::fromUtf8(id), {{rank, Value(1)}}).has_value());
    auto reader = local::SqliteStore::open(m_path, 5000, 0, keep);
    ASSERT_TRUE(reader.has_value());
    std::vector<std::function<void()>> posted;
    local::LocalListeners listeners(
        [&posted](std::function<void()> call) { posted.push_back(call); });
    ListenRecorder rec(rank);
    ListenCallbacks callbacks = rec.callbacks();
    qsizetype rows = -1;
    callbacks.rows = [&rows](ListedSet set) { rows = set.rows.size(); };
    listeners.add(std::make_shared<local::ListenShared>(callbacks), s("c"), rank, **reader,
                  {s("name")});
    for (auto& call : std::exchange(posted, {})) call();
    ASSERT_EQ(rows, 4);

    ASSERT_TRUE(w.update(s("c"), s("edited"), {{s("name"), Value(s("new"))}}).has_value());
    ASSERT_TRUE(w.remove(s("c"), s("dropped")).has_value());
    ASSERT_TRUE(w.remove(s("c"), QString::fromUtf8("\u00E9t\u00E9")).has_value());
    ASSERT_TRUE(w.create(s("c"), s("added"), {{rank, Value(2)}}).has_value());
    for (int i = 0; i < 4 * keep; ++i)
        ASSERT_TRUE(w.create(s("other"), QString::number(i), {{rank, Value(i)}}).has_value());
    listeners.poll(**reader);
    for (auto& call : std::exchange(posted, {})) call();
    QStringList told;
    for (const auto& c : rec.log().changes) told << QString::number(int(c.kind)) + c.document.id;
    told.sort();
    EXPECT_EQ(told, (QStringList{
                        QString::number(int(Kind::Added)) + s("added"),
                        QString::number(int(Kind::Changed)) + s("edited"),
                        QString::number(int(Kind::Removed)) + s("dropped"),
                        QString::number(int(Kind::Removed)) + QString::fromUtf8("\u00E9t\u00E9")}));
}

// Another program's write with plain SQLite, in one transaction, takes the
// order field out of a record: the query hears of it through the file's data
// version and the log, and the document leaves its set.
TEST_F(LocalStore, ARecordThatLosesTheFieldInAnotherConnectionLeavesTheSet) {
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(
        await(store->create(s("c"), s("a"), {{rank, Value(1)}, {s("name"), Value(s("A"))}})));
    ASSERT_TRUE(await(store->create(s("c"), s("b"), {{rank, Value(2)}})));
    ListenRecorder rec(rank);
    auto listening = store->listen(s("c"), rank, rec.callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.hasSnapshot(); }));
    ASSERT_EQ(rec.orderedIds(), (QStringList{s("a"), s("b")}));

    RawDb raw(m_path);
    const QByteArray record = local::encodeFields({{s("name"), Value(s("A"))}});
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(raw.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    ASSERT_EQ(raw.exec("DELETE FROM field_index WHERE id = 'a' AND field = 'rank'"), SQLITE_OK);
    sqlite3_prepare_v2(raw.db, "UPDATE documents SET fields = ?1 WHERE id = 'a'", -1, &st, nullptr);
    sqlite3_bind_blob(st, 1, record.constData(), int(record.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    ASSERT_EQ(raw.exec("INSERT INTO change_log(collection, id) VALUES('c', 'a'); COMMIT"),
              SQLITE_OK);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.log().set.contains(s("a")); }, 30000));
    EXPECT_EQ(rec.lastChangeOf(s("a"))->kind, Kind::Removed);
    EXPECT_EQ(rec.orderedIds(), QStringList{s("b")});
    EXPECT_TRUE(rec.faults().isEmpty()) << rec.faults().join(s("; ")).toStdString();
}

// Another process writes to the file (the SQLite shell, writing a record as
// this store does): the query sees it through the file's data version.
TEST_F(LocalStore, AnotherProcessesWriteReachesTheListen) {
    const QString shell = QStandardPaths::findExecutable(s("sqlite3"));
    if (shell.isEmpty()) GTEST_SKIP() << "no sqlite3 shell on this machine";
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(await(store->create(s("c"), s("a"), {{rank, Value(1)}})));
    ListenRecorder rec(rank);
    auto listening = store->listen(s("c"), rank, rec.callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.hasSnapshot(); }));

    const Fields fields{{rank, Value(2)}, {s("name"), Value(s("from elsewhere"))}};
    const QByteArray sql =
        "BEGIN IMMEDIATE;"
        "INSERT INTO documents(collection, id, fields, update_time) VALUES('c', 'p', X'" +
        local::encodeFields(fields).toHex() + "', " + QByteArray::number(nowNs()) +
        ");"
        "INSERT INTO field_index(collection, field, key, id, doc) VALUES('c', 'rank', X'" +
        local::orderKey(Value(2)).toHex() +
        "', 'p', last_insert_rowid());"
        "INSERT INTO change_log(collection, id) VALUES('c', 'p');"
        "COMMIT;";
    QProcess process;
    process.start(shell, {m_path, QString::fromUtf8(sql)});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.log().set.contains(s("p")); }, 30000));
    EXPECT_EQ(rec.lastChangeOf(s("p"))->kind, Kind::Added);
    EXPECT_EQ(rec.log().set[s("p")].fields, fields);
    EXPECT_EQ(rec.orderedIds(), (QStringList{s("a"), s("p")}));
    EXPECT_TRUE(rec.faults().isEmpty()) << rec.faults().join(s("; ")).toStdString();
}

// The store file moved away under the running program: the query says it is
// retrying, and once the file is back it is connected again and catches up.
TEST_F(LocalStore, AListenRetriesWhileTheFileIsGoneAndCatchesUp) {
    auto store = open();
    ASSERT_TRUE(store);
    ListenRecorder rec(rank);
    auto listening = store->listen(s("c"), rank, rec.callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.hasSnapshot(); }));

    const QString moved = m_path + s(".moved");
    ASSERT_TRUE(QFile::rename(m_path, moved));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.log().statuses.isEmpty(); }, 30000));
    const ListenStatus retrying = rec.log().statuses.back();
    EXPECT_EQ(retrying.state, ListenStatus::State::Retrying);
    ASSERT_TRUE(retrying.reason.has_value());
    EXPECT_TRUE(retrying.reason->text().contains(s("deleted or replaced")))
        << retrying.reason->text().toStdString();
    // Told once, not at every poll.
    EXPECT_FALSE(happensWithin([&] { return rec.log().statuses.size() > 1; }));

    ASSERT_TRUE(QFile::rename(moved, m_path));
    {
        auto other = open();
        ASSERT_TRUE(await(other->create(s("c"), s("late"), {{rank, Value(1)}})));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.log().set.contains(s("late")); }, 30000));
    ASSERT_EQ(rec.log().statuses.size(), 2);
    EXPECT_EQ(rec.log().statuses.back().state, ListenStatus::State::Connected);
    EXPECT_TRUE(rec.faults().isEmpty()) << rec.faults().join(s("; ")).toStdString();

    // Started while the file is away: retrying, then the set, which says the
    // link is back.
    ASSERT_TRUE(QFile::rename(m_path, moved));
    ListenRecorder late(rank);
    auto lateListening = store->listen(s("c"), rank, late.callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !late.log().statuses.isEmpty(); }, 30000));
    EXPECT_EQ(late.log().statuses.back().state, ListenStatus::State::Retrying);
    EXPECT_FALSE(late.hasSnapshot());
    ASSERT_TRUE(QFile::rename(moved, m_path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.hasSnapshot(); }, 30000));
    EXPECT_EQ(late.orderedIds(), QStringList{s("late")});
    EXPECT_EQ(late.log().statuses.size(), 1);
    EXPECT_TRUE(late.faults().isEmpty()) << late.faults().join(s("; ")).toStdString();
}

}  // namespace korvane::testing
