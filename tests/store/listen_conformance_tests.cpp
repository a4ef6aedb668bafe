#include "listen_conformance.h"
#include "support/quiet_wait.h"

namespace korvane::testing {

namespace {

using namespace korvane::store;
using Kind = DocumentChange::Kind;

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

const QString rank = QStringLiteral("rank");

TEST_P(ListenConformance, FirstGivesTheWholeSetInOrderWithTiesById) {
    // Order keys of several kinds; b and a tie, and so do y and x.
    const struct {
        const char* id;
        Value rank;
    } docs[] = {
        {"b", Value(2)},         {"txt", Value(s("alpha"))}, {"a", Value(2)},
        {"half", Value(1.5)},    {"one", Value(1)},          {"yes", Value(true)},
        {"y", Value(s("beta"))}, {"x", Value(s("beta"))},
    };
    for (const auto& d : docs)
        create(backend(), s(d.id), {{rank, d.rank}, {s("name"), Value(s(d.id))}});
    create(backend(), s("unranked"), {{s("name"), Value(s("no rank"))}});

    auto& rec = listen(rank);
    ASSERT_TRUE(waitForSnapshot(rec));
    QStringList ids;
    for (const auto& d : rec.log().snapshot) {
        ids << d.id;
        EXPECT_EQ(d.fields.value(s("name")), Value(d.id)) << d.id.toStdString();
        EXPECT_NE(d.updateTime, 0) << d.id.toStdString();
    }
    EXPECT_EQ(ids, (QStringList{s("yes"), s("one"), s("half"), s("a"), s("b"), s("txt"), s("x"),
                                s("y")}));
    EXPECT_EQ(ids, orderedIds(backend(), rank));
    EXPECT_EQ(rec.log().changeCalls, 0);
    EXPECT_TRUE(rec.faults().isEmpty()) << rec.faults().join(s("; ")).toStdString();
}

TEST_P(ListenConformance, AnEmptyCollectionGivesAnEmptySnapshot) {
    auto& rec = listen(rank);
    ASSERT_TRUE(waitForSnapshot(rec));
    EXPECT_TRUE(rec.log().snapshot.isEmpty());
    // A write elsewhere in the store is no change of this set.
    const auto r = await(other().add(m_collection + s("_other"), {{rank, Value(1)}}), capMs());
    ASSERT_TRUE(r.has_value()) << r.error().text().toStdString();
    EXPECT_FALSE(happensWithin([&] { return rec.log().changeCalls > 0; }));
    EXPECT_TRUE(rec.faults().isEmpty()) << rec.faults().join(s("; ")).toStdString();
}

// What another handle writes comes as changes, and so does what the
// listening handle writes itself; the set they build is the store's.
TEST_P(ListenConformance, WritesThroughAnyHandleArriveAsChanges) {
    create(backend(), s("kept"), {{rank, Value(5)}});
    create(backend(), s("gone"), {{rank, Value(6)}});
    auto& rec = listen(rank);
    ASSERT_TRUE(waitForSnapshot(rec));
    auto& writer = other();

    create(writer, s("new"), {{rank, Value(1)}, {s("name"), Value(s("Pump"))}});
    ASSERT_TRUE(waitFor([&] { return rec.log().set.contains(s("new")); }));
    EXPECT_EQ(rec.lastChangeOf(s("new"))->kind, Kind::Added);
    EXPECT_EQ(rec.log().set[s("new")].fields.value(s("name")), Value(s("Pump")));

    const qint64 before = rec.log().set[s("kept")].updateTime;
    update(writer, s("kept"), {{s("name"), Value(s("Valve"))}});
    ASSERT_TRUE(waitFor([&] { return rec.lastChangeOf(s("kept")).has_value(); }));
    EXPECT_EQ(rec.lastChangeOf(s("kept"))->kind, Kind::Changed);
    const auto& kept = rec.log().set[s("kept")];
    EXPECT_EQ(kept.fields.value(s("name")), Value(s("Valve")));
    EXPECT_EQ(kept.fields.value(rank), Value(5));
    EXPECT_GT(kept.updateTime, before);

    remove(writer, s("gone"));
    ASSERT_TRUE(waitFor([&] { return !rec.log().set.contains(s("gone")); }));
    EXPECT_EQ(rec.lastChangeOf(s("gone"))->kind, Kind::Removed);

    // A new rank moves the document within the set.
    update(writer, s("new"), {{rank, Value(9)}});
    ASSERT_TRUE(waitFor([&] { return rec.log().set[s("new")].fields.value(rank) == Value(9); }));

    create(backend(), s("own"), {{rank, Value(0)}});
    ASSERT_TRUE(waitFor([&] { return rec.log().set.contains(s("own")); }));
    EXPECT_EQ(rec.orderedIds(), (QStringList{s("own"), s("kept"), s("new")}));
    EXPECT_EQ(rec.orderedIds(), orderedIds(writer, rank));
    EXPECT_TRUE(rec.faults().isEmpty()) << rec.faults().join(s("; ")).toStdString();
}

// Membership follows the order field: a document that gains it enters the
// set, one that loses it (here: removed and written again without it) leaves.
TEST_P(ListenConformance, TheSetFollowsTheOrderField) {
    create(backend(), s("plain"), {{s("name"), Value(s("no rank yet"))}});
    create(backend(), s("ranked"), {{rank, Value(3)}, {s("name"), Value(s("ranked"))}});
    auto& rec = listen(rank);
    ASSERT_TRUE(waitForSnapshot(rec));
    ASSERT_EQ(rec.orderedIds(), QStringList{s("ranked")});
    auto& writer = other();

    update(writer, s("plain"), {{rank, Value(1)}});
    ASSERT_TRUE(waitFor([&] { return rec.log().set.contains(s("plain")); }));
    EXPECT_EQ(rec.lastChangeOf(s("plain"))->kind, Kind::Added);
    // The whole document comes, not just the field that let it in.
    EXPECT_EQ(rec.log().set[s("plain")].fields.value(s("name")), Value(s("no rank yet")));

    remove(writer, s("ranked"));
    create(writer, s("ranked"), {{s("name"), Value(s("unranked now"))}});
    ASSERT_TRUE(waitFor([&] { return !rec.log().set.contains(s("ranked")); }));
    EXPECT_EQ(rec.lastChangeOf(s("ranked"))->kind, Kind::Removed);
    // Written again without the field, it stays out.
    update(writer, s("plain"), {{s("name"), Value(s("still ranked"))}});
    ASSERT_TRUE(waitFor([&] { return rec.lastChangeOf(s("plain"))->kind == Kind::Changed; }));
    EXPECT_EQ(rec.orderedIds(), QStringList{s("plain")});
    EXPECT_TRUE(rec.faults().isEmpty()) << rec.faults().join(s("; ")).toStdString();
}

// Once its handle is gone, a query delivers nothing, even what was already
// on its way; a query still running on the same backend shows the writes were
// there to be seen.
TEST_P(ListenConformance, ACancelledListenDeliversNothingMore) {
    create(backend(), s("first"), {{rank, Value(1)}});
    Listening cancelled;
    auto& gone = listen(rank, nullptr, &cancelled);
    ASSERT_TRUE(waitForSnapshot(gone));
    auto& control = listen(rank);
    ASSERT_TRUE(waitForSnapshot(control));

    // Cancelled before its snapshot could arrive.
    Listening early;
    auto& never = listen(rank, nullptr, &early);
    early.reset();

    const int calls = gone.log().calls;
    cancelled.reset();
    create(other(), s("second"), {{rank, Value(2)}});
    create(backend(), s("third"), {{rank, Value(3)}});
    ASSERT_TRUE(waitFor([&] { return control.log().set.size() == 3; }));
    EXPECT_FALSE(happensWithin([&] { return gone.log().calls > calls || never.log().calls > 0; }));
    EXPECT_TRUE(gone.faults().isEmpty()) << gone.faults().join(s("; ")).toStdString();
    EXPECT_TRUE(control.faults().isEmpty()) << control.faults().join(s("; ")).toStdString();
}

}  // namespace

}  // namespace korvane::testing
