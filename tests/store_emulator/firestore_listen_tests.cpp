// The Firestore client's live query against the emulator, which resends the
// whole set after every write anywhere and never resumes a stream.
#include <gtest/gtest.h>

#include <QTest>
#include <QUuid>
#include <memory>
#include <optional>

#include "conformance.h"
#include "emulator_backend.h"
#include "listen_conformance.h"
#include "support/quiet_wait.h"

namespace korvane::testing {
namespace {

using namespace korvane::store;
using Kind = DocumentChange::Kind;
using State = ListenStatus::State;

constexpr int kArrivesMs = 15000;

INSTANTIATE_TEST_SUITE_P(Emulator, ListenConformance,
                         ::testing::Values(ListenBackendFactory{
                             "Emulator", {}, [] { return emulatorBackend(startedEmulator()); }}),
                         listenFactoryName);

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

QString freshCollection() {
    return s("listen_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// What a live query told, in order.
struct Heard {
    std::optional<QList<DocumentData>> snapshot;
    QList<QList<DocumentChange>> changes;
    QList<ListenStatus> statuses;
    int calls = 0;

    ListenCallbacks callbacks(const std::shared_ptr<Heard>& self) {
        return {[self](QList<DocumentData> documents) {
                    ++self->calls;
                    EXPECT_FALSE(self->snapshot) << "a second snapshot";
                    self->snapshot = std::move(documents);
                },
                [self](QList<DocumentChange> changes) {
                    ++self->calls;
                    EXPECT_TRUE(self->snapshot) << "changes before the snapshot";
                    self->changes.append(std::move(changes));
                },
                [self](const ListenStatus& status) {
                    ++self->calls;
                    self->statuses.append(status);
                }};
    }
};

class FirestoreListen : public ::testing::Test {
protected:
    void SetUp() override {
        m_backend = emulatorBackend(startedEmulator());
        m_other = emulatorBackend(startedEmulator());
        ASSERT_TRUE(m_backend && m_other);
    }

    Listening listen(Backend& backend, const std::shared_ptr<Heard>& heard) {
        return backend.listen(m_collection, s("n"), heard->callbacks(heard));
    }

    QString add(Backend& backend, const Fields& fields) {
        const auto r = await(backend.add(m_collection, fields));
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text().toStdString());
        return r ? r->id : QString();
    }

    // Waits for the next batch of changes and gives it.
    static QList<DocumentChange> nextChanges(Heard& heard, qsizetype before) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return heard.changes.size() > before; }, kArrivesMs));
        return heard.changes.size() > before ? heard.changes[before] : QList<DocumentChange>{};
    }

    std::shared_ptr<Backend> m_backend;
    std::shared_ptr<Backend> m_other;
    const QString m_collection = freshCollection();
};

TEST_F(FirestoreListen, FirstSetComesOrderedWithoutDocumentsLackingTheField) {
    const QString b = add(*m_other, {{s("n"), Value(2)}});
    const QString a1 = add(*m_other, {{s("n"), Value(1)}, {s("t"), Value(s("x"))}});
    const QString a2 = add(*m_other, {{s("n"), Value(1)}});
    add(*m_other, {{s("other"), Value(1)}});
    auto heard = std::make_shared<Heard>();
    const auto handle = listen(*m_backend, heard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard->snapshot.has_value(); }, kArrivesMs));
    QStringList ids;
    for (const auto& d : *heard->snapshot) ids << d.id;
    EXPECT_EQ(ids, (QStringList{std::min(a1, a2), std::max(a1, a2), b}));
    EXPECT_GT(heard->snapshot->front().updateTime, 0);
    EXPECT_TRUE(heard->statuses.isEmpty());
}

TEST_F(FirestoreListen, WritesElsewhereArriveAsTheirOwnChangeOnly) {
    add(*m_other, {{s("n"), Value(1)}});
    add(*m_other, {{s("n"), Value(2)}});
    auto heard = std::make_shared<Heard>();
    const auto handle = listen(*m_backend, heard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard->snapshot.has_value(); }, kArrivesMs));
    ASSERT_EQ(heard->snapshot->size(), 2);

    // Each write makes the emulator send the whole set again: only the write shows.
    const auto added = await(m_other->add(m_collection, {{s("n"), Value(5)}}));
    ASSERT_TRUE(added.has_value());
    const QString id = added->id;
    auto changes = nextChanges(*heard, 0);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].kind, Kind::Added);
    EXPECT_EQ(changes[0].document.id, id);
    // The write's own time, as the store keeps it.
    EXPECT_GT(added->updateTime, 0);
    EXPECT_EQ(changes[0].document.updateTime, added->updateTime);

    ASSERT_TRUE(await(m_other->update(m_collection, id, {{s("n"), Value(6)}})).has_value());
    changes = nextChanges(*heard, 1);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].kind, Kind::Changed);
    EXPECT_EQ(changes[0].document.fields.value(s("n")), Value(6));

    ASSERT_TRUE(await(m_other->remove(m_collection, id)).has_value());
    changes = nextChanges(*heard, 2);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].kind, Kind::Removed);
    EXPECT_EQ(changes[0].document.id, id);

    // A write elsewhere resends this set unchanged: nothing reaches the listener.
    const int calls = heard->calls;
    ASSERT_TRUE(await(m_other->add(freshCollection(), {{s("n"), Value(1)}})).has_value());
    EXPECT_FALSE(happensWithin([&] { return heard->calls != calls; }));
}

TEST_F(FirestoreListen, CancelledQueryTellsNothingMore) {
    auto heard = std::make_shared<Heard>();
    auto handle = listen(*m_backend, heard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard->snapshot.has_value(); }, kArrivesMs));
    // A write whose resend is under way when the handle goes.
    const auto write = m_other->add(m_collection, {{s("n"), Value(1)}});
    handle.reset();
    const int calls = heard->calls;
    ASSERT_TRUE(await(write).has_value());
    add(*m_other, {{s("n"), Value(2)}});
    EXPECT_FALSE(happensWithin([&] { return heard->calls != calls; }));
    // The callbacks went with the handle.
    EXPECT_EQ(heard.use_count(), 1);
}

// A server of its own, killed and started again on the same port.
TEST(FirestoreListenFaults, DroppedStreamRetriesAndCatchesUp) {
    FirestoreEmulator server;
    ASSERT_TRUE(server.start().isEmpty());
    const auto backend = emulatorBackend(server, 1000);
    ASSERT_TRUE(backend);
    const QString collection = freshCollection();
    const auto before = await(backend->add(collection, {{s("n"), Value(1)}}));
    ASSERT_TRUE(before.has_value());
    auto heard = std::make_shared<Heard>();
    const auto handle = backend->listen(collection, s("n"), heard->callbacks(heard));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard->snapshot.has_value(); }, kArrivesMs));

    server.kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard->statuses.isEmpty(); }, kArrivesMs));
    EXPECT_EQ(heard->statuses[0].state, State::Retrying);
    ASSERT_TRUE(heard->statuses[0].reason);
    EXPECT_EQ(heard->statuses[0].reason->code, StatusCode::Unavailable);

    // The emulator keeps its documents in memory: it comes back empty.
    ASSERT_TRUE(server.restart().isEmpty());
    const auto after = await(backend->add(collection, {{s("n"), Value(2)}}));
    ASSERT_TRUE(after.has_value()) << after.error().text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !heard->statuses.isEmpty() && heard->statuses.last().state == State::Connected;
        },
        kArrivesMs));
    for (const auto& status : heard->statuses.mid(0, heard->statuses.size() - 1))
        EXPECT_EQ(status.state, State::Retrying);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QSet<QString> gone, added;
            for (const auto& batch : heard->changes)
                for (const auto& c : batch)
                    (c.kind == Kind::Removed ? gone : added).insert(c.document.id);
            return gone.contains(before->id) && added.contains(after->id);
        },
        kArrivesMs));
}

TEST(FirestoreListenFaults, UnreachableAtFirstRetriesUntilTheSetComes) {
    FirestoreEmulator server;
    ASSERT_TRUE(server.start().isEmpty());
    const auto backend = emulatorBackend(server, 1000);
    ASSERT_TRUE(backend);
    server.kill();
    auto heard = std::make_shared<Heard>();
    const auto handle = backend->listen(freshCollection(), s("n"), heard->callbacks(heard));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard->statuses.isEmpty(); }, kArrivesMs));
    EXPECT_EQ(heard->statuses[0].state, State::Retrying);
    ASSERT_TRUE(server.restart().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard->snapshot.has_value(); }, kArrivesMs));
    EXPECT_TRUE(heard->snapshot->isEmpty());
    for (const auto& status : heard->statuses) EXPECT_EQ(status.state, State::Retrying);
}

}  // namespace
}  // namespace korvane::testing
