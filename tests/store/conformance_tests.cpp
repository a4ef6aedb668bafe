#include <QDateTime>
#include <QSet>
#include <QThread>
#include <QTimeZone>
#include <cmath>
#include <limits>

#include "conformance.h"
#include "core/owner_thread.h"
#include "store/collection_reference.h"
#include "store/store_instance.h"

namespace korvane::testing {

using namespace korvane::store;

// Kinds are compared first, so each case reads both values by the accessor for their shared kind.
// Lists and maps recurse, which carries the strictness down: [1] and [1.0] differ as well.
bool identical(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Value::Kind::Double: {
            const double x = a.toDouble(), y = b.toDouble();
            // NaN is not equal to itself, so it has to be settled before the == below.
            if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
            // 0.0 == -0.0 holds, so the sign bit has to tell them apart.
            return x == y && std::signbit(x) == std::signbit(y);
        }
        case Value::Kind::List: {
            const auto &x = a.toList(), &y = b.toList();
            if (x.size() != y.size()) return false;
            for (qsizetype i = 0; i < x.size(); ++i)
                if (!identical(x[i], y[i])) return false;
            return true;
        }
        case Value::Kind::Map: {
            const auto &x = a.toMap(), &y = b.toMap();
            // With the same names on both sides, value() below never looks up a missing one.
            if (x.keys() != y.keys()) return false;
            for (auto it = x.cbegin(); it != x.cend(); ++it)
                if (!identical(it.value(), y.value(it.key()))) return false;
            return true;
        }
        default:
            return a == b;
    }
}

namespace {

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

TEST_P(StoreConformance, AddGivesAFreshIdAndTheDocumentReadsBack) {
    const Fields fields{{s("name"), Value(s("Pump"))}, {s("qty"), Value(3)}};
    const auto added = await(backend().add(m_collection, fields));
    ASSERT_TRUE(added.has_value()) << added.error().text().toStdString();
    EXPECT_EQ(added->id.size(), 20);
    // isLetterOrNumber accepts letters of any script, é among them; the bound of 128 narrows it to
    // ASCII, which the sorting by id in a later test counts on.
    for (const QChar c : added->id)
        EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128) << added->id.toStdString();
    EXPECT_EQ(added->fields, fields);

    const auto second = add(fields);
    EXPECT_NE(second, added->id);

    const auto docs = ordered(s("name"));
    ASSERT_EQ(docs.size(), 2);
    for (const auto& d : docs) EXPECT_EQ(d.fields, fields);

    // A collection nobody wrote to reads as empty, not as an error.
    const auto none = await(backend().orderedRead(m_collection + s("_empty"), s("name")));
    ASSERT_TRUE(none.has_value()) << none.error().text().toStdString();
    EXPECT_TRUE(none->isEmpty());
}

// A form's every send goes under its one id: the add that meets what it
// sends counts as landed, and one that meets an earlier version of the form
// brings it up to date. Either way there is one document.
TEST_P(StoreConformance, AddUnderItsFormsIdLandsOnceWithWhatWasSentLast) {
    const QString id = core::newDocumentId();
    const Fields first{{s("name"), Value(s("Pump"))}, {s("qty"), Value(3)}};
    const auto created = await(backend().create(m_collection, id, first));
    ASSERT_TRUE(created.has_value()) << created.error().text().toStdString();
    EXPECT_EQ(created->id, id);

    // The bare create refuses the taken id and leaves the document alone.
    const auto again = await(backend().create(m_collection, id, {{s("name"), Value(s("X"))}}));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().code, StatusCode::AlreadyExists);

    const CollectionReference items(m_backend, m_collection);
    const auto retried = await(items.add(first, id));
    ASSERT_TRUE(retried.has_value()) << retried.error().text().toStdString();
    EXPECT_EQ(retried->id(), id);
    EXPECT_EQ(retried->fields(), first);
    const Fields edited{{s("name"), Value(s("Pump 2"))}, {s("qty"), Value(4)}};
    const auto fixed = await(items.add(edited, id));
    ASSERT_TRUE(fixed.has_value()) << fixed.error().text().toStdString();
    EXPECT_EQ(fixed->fields(), edited);
    const auto docs = ordered(s("qty"));
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].id, id);
    EXPECT_EQ(docs[0].fields, edited);
}

// A read by id hands out the documents that exist and leaves the rest out.
TEST_P(StoreConformance, GetReadsTheDocumentsUnderTheIdsThatExist) {
    const Fields pump{{s("name"), Value(s("Pump"))}};
    const auto created = await(backend().add(m_collection, pump));
    ASSERT_TRUE(created.has_value()) << created.error().text().toStdString();
    const auto found = await(backend().get(m_collection, {created->id, core::newDocumentId()}));
    ASSERT_TRUE(found.has_value()) << found.error().text().toStdString();
    ASSERT_EQ(found->size(), 1);
    EXPECT_EQ(found->first().id, created->id);
    EXPECT_EQ(found->first().fields, pump);
    const auto none = await(backend().get(m_collection + s("_empty"), {created->id}));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
}

// A time read from the store comes back to the nanosecond, so that writing
// it back (an undo of a delete) stores what was there.
TEST_P(StoreConformance, TimesKeepTheirNanosecondsThroughAWriteAndARead) {
    const QDateTime when = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), QTimeZone::utc());
    const Fields fields{{s("at"), Value(when, 456789)},
                        {s("nested"), Value(ValueList{Value(when, 1)})}};
    EXPECT_FALSE(Value(when, 456789) == Value(when));
    EXPECT_EQ(compareValues(Value(when), Value(when, 1)), std::strong_ordering::less);
    const QString id = add(fields);
    const auto read = await(backend().get(m_collection, {id}));
    ASSERT_TRUE(read.has_value()) << read.error().text().toStdString();
    ASSERT_EQ(read->size(), 1);
    EXPECT_EQ(read->first().fields, fields);
    EXPECT_EQ(read->first().fields.value(s("at")).extraNanos(), 456789);
    const auto listed = ordered(s("at"));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].fields, fields);

    // Written back under a new id, it is the same value again.
    const auto copy =
        await(backend().create(m_collection, core::newDocumentId(), listed[0].fields));
    ASSERT_TRUE(copy.has_value());
    const auto both = await(backend().equalityRead(m_collection, s("at"), Value(when, 456789)));
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->size(), 2);
}

TEST_P(StoreConformance, EveryValueTypeRoundTrips) {
    const QDateTime when = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), QTimeZone::utc());
    Fields fields{
        {s("text"), Value(s("Pump room 3"))},
        {s("empty text"), Value(QString())},
        {s("non-ascii"), Value(s("Grüße, 水泵, 😀, \u00a0"))},
        {s("integer"), Value(qint64(42))},
        {s("negative"), Value(qint64(-7))},
        {s("max safe"), Value(qint64(9007199254740991))},
        {s("min safe"), Value(qint64(-9007199254740991))},
        {s("real"), Value(2.5)},
        {s("whole real"), Value(1.0)},
        {s("tiny"), Value(5e-324)},
        {s("huge"), Value(1.7976931348623157e308)},
        {s("negative zero"), Value(-0.0)},
        {s("nan"), Value(std::numeric_limits<double>::quiet_NaN())},
        {s("inf"), Value(std::numeric_limits<double>::infinity())},
        {s("-inf"), Value(-std::numeric_limits<double>::infinity())},
        {s("true"), Value(true)},
        {s("false"), Value(false)},
        {s("null"), Value()},
        {s("time"), Value(when)},
        {s("empty list"), Value(ValueList{})},
        {s("empty map"), Value(ValueMap{})},
        {s("list"), Value(ValueList{Value(1), Value(s("two")), Value(3.0), Value(),
                                    Value(ValueList{Value(false)}),
                                    Value(ValueMap{{s("k"), Value(s("v"))}})})},
        {s("map"),
         Value(ValueMap{{s("a"), Value(1)},
                        {s("nested"), Value(ValueMap{{s("list"), Value(ValueList{Value(when)})}})},
                        {s("ü"), Value()}})},
    };
    // A backend that carries numbers as doubles cannot keep these: 9007199254740993 is 2^53 + 1
    // and would come back as 9007199254740992. The "max safe" and "min safe" entries above have to
    // survive in either case.
    if (int64Limits()) {
        fields.insert(s("int64 max"), Value(std::numeric_limits<qint64>::max()));
        fields.insert(s("int64 min"), Value(std::numeric_limits<qint64>::min()));
        fields.insert(s("beyond 2^53"), Value(qint64(9007199254740993)));
    }
    add(fields);

    const auto docs = ordered(s("text"));
    ASSERT_EQ(docs.size(), 1);
    const Fields& back = docs.front().fields;
    EXPECT_EQ(back.keys(), fields.keys());
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // value() gives a default Value() for a missing name, the same as the "null" field holds,
        // so a lost null would pass the comparison below.
        ASSERT_TRUE(back.contains(it.key()));
        // With == a backend could turn 1.0 into 1 unnoticed, since Value treats the two as equal.
        EXPECT_PRED2(identical, back.value(it.key()), it.value());
    }
    // Times come back as the same instant, in local time.
    const QDateTime t = back.value(s("time")).toDateTime();
    EXPECT_EQ(t.toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
    EXPECT_EQ(t.timeSpec(), Qt::LocalTime);
}

// Kinds come in blocks: null, booleans, numbers, times, texts, lists, maps. Integers and reals
// share one order, as 1, 1.5, 2 show, with NaN ahead of minus infinity. Texts go by their UTF-8
// bytes: "Pump " before "pump", and "é" after "z". QString's own comparison goes by UTF-16 units
// and would put the emoji, which starts with D83D, before U+FF5E. Lists compare item by item, and
// one that runs out comes first: [1], [1, 0], [2]. Maps compare the name before the value: {a: 2}
// comes before {b: 1}.
TEST_P(StoreConformance, OrderedReadUsesValueOrderAndSkipsDocumentsWithoutTheField) {
    const QDateTime early = QDateTime::fromMSecsSinceEpoch(1'000'000'000'000, QTimeZone::utc());
    const QDateTime late = early.addDays(1);
    // The expected order; stored below in a scrambled order.
    QList<Value> expected{
        Value(),
        Value(false),
        Value(true),
        Value(std::numeric_limits<double>::quiet_NaN()),
        Value(-std::numeric_limits<double>::infinity()),
        Value(qint64(-9007199254740991)),
        Value(-2.5),
        Value(0),
        Value(1),
        Value(1.5),
        Value(qint64(2)),
        Value(std::numeric_limits<double>::infinity()),
        Value(early),
        Value(late),
        Value(QString()),
        Value(s("Pump")),
        Value(s("Pump ")),
        Value(s("pump")),
        Value(s("z")),
        Value(s("é")),
        Value(s("\uff5e")),  // 3 UTF-8 bytes: before the 4-byte character below
        Value(s("😀")),
        Value(ValueList{}),
        Value(ValueList{Value(1)}),
        Value(ValueList{Value(1), Value(0)}),
        Value(ValueList{Value(2)}),
        Value(ValueMap{}),
        Value(ValueMap{{s("a"), Value(2)}}),
        Value(ValueMap{{s("b"), Value(1)}}),
    };
    if (int64Limits()) {
        expected.insert(expected.indexOf(Value(qint64(-9007199254740991))),
                        Value(std::numeric_limits<qint64>::min()));
        // 2^53 + 1 is no double; it must still sort after the real 2^53.
        const auto at = expected.indexOf(Value(std::numeric_limits<double>::infinity()));
        // Inserting at the place of infinity pushes it back each time, so the numbers end with 2,
        // 2^53, 2^53 + 1, int64 max, infinity.
        expected.insert(at, Value(9007199254740992.0));
        expected.insert(at + 1, Value(qint64(9007199254740993)));
        expected.insert(at + 2, Value(std::numeric_limits<qint64>::max()));
    }
    QList<qsizetype> storeOrder;
    // Steps of 7 visit each index once as long as the size is no multiple of 7. The 29 values, or
    // 33 with the int64 ones, give 0, 7, 14, 21, 28 and then 35 % 29 = 6 or 35 % 33 = 2. The
    // assertion below catches a list that grows to 35, where indexes would repeat.
    for (qsizetype i = 0; i < expected.size(); ++i) storeOrder << (i * 7) % expected.size();
    ASSERT_EQ(QSet<qsizetype>(storeOrder.begin(), storeOrder.end()).size(), expected.size());

    // "position" keeps the index in the expected order, so the document read at place i must carry
    // i.
    for (const qsizetype i : storeOrder) {
        add({{s("key"), expected[i]}, {s("position"), Value(qint64(i))}});
        if (i % 4 == 0) add({{s("other"), Value(qint64(i))}});  // lacks "key": never returned
    }

    const auto docs = ordered(s("key"));
    // Shows that the documents without "key" were left out, and has to hold before docs and
    // expected are indexed side by side.
    ASSERT_EQ(docs.size(), expected.size());
    for (qsizetype i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_PRED2(identical, docs[i].fields.value(s("key")), expected[i]);
        EXPECT_EQ(docs[i].fields.value(s("position")), Value(qint64(i)));
    }
}

TEST_P(StoreConformance, EqualValuesAreOrderedByDocumentId) {
    QStringList ids;
    for (int i = 0; i < 6; ++i) ids << add({{s("shift"), Value(s(i % 2 ? "late" : "early"))}});
    const auto docs = ordered(s("shift"));
    ASSERT_EQ(docs.size(), 6);
    QStringList got;
    // Joining shift and id makes one sort key: "early" before "late", then by id within each. got
    // is left as read, since its order is what is tested.
    for (const auto& d : docs) got << d.fields.value(s("shift")).toString() + d.id;
    QStringList want;
    for (int i = 0; i < 6; ++i) want << s(i % 2 ? "late" : "early") + ids[i];
    want.sort();  // ids are ASCII, so this is byte order
    EXPECT_EQ(got, want);
}

TEST_P(StoreConformance, EqualityReadMatchesExactlyAndCaseSensitively) {
    const QString pump = add({{s("name"), Value(s("Pump"))}, {s("qty"), Value(5)}});
    const QString pump2 = add({{s("name"), Value(s("Pump"))}, {s("qty"), Value(6)}});
    const QString lower = add({{s("name"), Value(s("pump"))}, {s("qty"), Value(5)}});
    const QString spaced = add({{s("name"), Value(s("Pump "))}});
    const QString umlaut = add({{s("name"), Value(s("Pümp"))}, {s("qty"), Value(true)}});
    const QString empty = add({{s("name"), Value(QString())}});
    add({{s("other"), Value(s("Pump"))}});

    // Kinds do not mix: the text "5" does not find the number 5, and true finds just the document
    // that holds true. Asking for a field that no document has gives an empty list, not an error.
    const struct {
        const char* field;
        Value value;
        QStringList ids;
    } cases[] = {
        {"name", Value(s("Pump")), {pump, pump2}},
        {"name", Value(s("pump")), {lower}},
        {"name", Value(s("Pump ")), {spaced}},
        {"name", Value(s("Pümp")), {umlaut}},
        {"name", Value(QString()), {empty}},
        {"name", Value(s("PUMP")), {}},
        {"qty", Value(5), {pump, lower}},
        {"qty", Value(true), {umlaut}},
        {"qty", Value(s("5")), {}},
        {"missing", Value(s("Pump")), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " == " + c.value.displayText().toStdString());
        // equalIds returns its ids sorted, so the order of an equality read is not tested.
        QStringList want = c.ids;
        want.sort();
        EXPECT_EQ(equalIds(s(c.field), c.value), want);
    }
}

TEST_P(StoreConformance, UpdateWritesOnlyTheNamedFields) {
    const QString id = add({{s("task_id"), Value(s("T1"))},
                            {s("status"), Value(s("Started"))},
                            {s("hours"), Value(4)}});
    const QString other = add({{s("task_id"), Value(s("T2"))}, {s("status"), Value(s("Started"))}});

    const auto r = await(backend().update(
        m_collection, id, {{s("status"), Value(s("Stopped"))}, {s("note"), Value(s("new"))}}));
    ASSERT_TRUE(r.has_value()) << r.error().text().toStdString();

    // T1 sorts before T2, so docs[0] is the updated document. Its whole field set is compared, to
    // show that hours survived and note was added.
    const auto docs = ordered(s("task_id"));
    ASSERT_EQ(docs.size(), 2);
    EXPECT_EQ(docs[0].id, id);
    EXPECT_EQ(docs[0].fields, (Fields{{s("task_id"), Value(s("T1"))},
                                      {s("status"), Value(s("Stopped"))},
                                      {s("hours"), Value(4)},
                                      {s("note"), Value(s("new"))}}));
    EXPECT_EQ(docs[1].fields.value(s("status")), Value(s("Started")));

    // Reads by the updated field see the new value only.
    EXPECT_EQ(equalIds(s("status"), Value(s("Stopped"))), QStringList{id});
    EXPECT_EQ(equalIds(s("status"), Value(s("Started"))), QStringList{other});
    EXPECT_EQ(ordered(s("note")).size(), 1);
}

TEST_P(StoreConformance, UpdateOfAMissingDocumentFailsWithNotFound) {
    const QString id = add({{s("a"), Value(1)}});
    // Uses the id of a document that did exist, so traces left by its removal must not let the
    // update through.
    ASSERT_TRUE(await(backend().remove(m_collection, id)).has_value());
    const auto r = await(backend().update(m_collection, id, {{s("a"), Value(2)}}));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, StatusCode::NotFound) << r.error().text().toStdString();
    EXPECT_TRUE(ordered(s("a")).isEmpty());  // no document came back to life
}

TEST_P(StoreConformance, DeleteRemovesOnlyThatDocument) {
    const QString gone = add({{s("asset_id"), Value(s("A1"))}});
    const QString kept = add({{s("asset_id"), Value(s("A2"))}});
    ASSERT_TRUE(await(backend().remove(m_collection, gone)).has_value());

    const auto docs = ordered(s("asset_id"));
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].id, kept);
    EXPECT_TRUE(equalIds(s("asset_id"), Value(s("A1"))).isEmpty());

    // Deleting what is already gone fails and changes nothing.
    const auto again = await(backend().remove(m_collection, gone));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().code, StatusCode::NotFound);
    EXPECT_EQ(ordered(s("asset_id")).size(), 1);
}

TEST_P(StoreConformance, OverlappingCallsAllComplete) {
    constexpr int count = 20;
    QList<QFuture<StoreResult<DocumentData>>> adds;
    QList<QFuture<StoreResult<QList<DocumentData>>>> reads;
    // Nothing is awaited in this loop, so 20 adds and 4 reads (at i = 0, 5, 10 and 15) may be
    // under way together.
    for (int i = 0; i < count; ++i) {
        adds << backend().add(m_collection, {{s("n"), Value(qint64(i))}});
        if (i % 5 == 0) reads << backend().orderedRead(m_collection, s("n"));
    }
    QSet<QString> ids;
    for (auto& f : adds) {
        const auto r = await(f);
        ASSERT_TRUE(r.has_value()) << r.error().text().toStdString();
        ids.insert(r->id);
    }
    EXPECT_EQ(ids.size(), count);
    for (auto& f : reads) {
        const auto r = await(f);
        ASSERT_TRUE(r.has_value()) << r.error().text().toStdString();
        // How many adds a read sees depends on timing, so there is just an upper bound.
        EXPECT_LE(r->size(), count);
    }
    // The adds have all finished by here, so this read must show 0 to 19 in order.
    const auto docs = ordered(s("n"));
    ASSERT_EQ(docs.size(), count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(docs[i].fields.value(s("n")), Value(qint64(i)));
}

TEST_P(StoreConformance, FacadeRefusesUseBeforeAndASecondOpen) {
    Firestore::resetForTesting();
    const auto before = Firestore::instance();
    ASSERT_FALSE(before.has_value());
    EXPECT_EQ(before.error().message,
              s("Firestore hasn't been initialized. Please call Firestore.initialize() before "
                "using it."));

    // An installed backend counts as an open store, so initialize has to refuse.
    Firestore::installForTesting(m_backend);
    const auto second = Firestore::initialize(StoreSettings{});
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().message, s("Firestore instance was already initialized"));
    EXPECT_TRUE(Firestore::instance().has_value());  // the first one stays
}

TEST_P(StoreConformance, FacadeHandlesWorkEndToEnd) {
    Firestore::installForTesting(m_backend);
    const auto store = Firestore::instance();
    ASSERT_TRUE(store.has_value());
    const CollectionReference items = (*store)->collection(m_collection);

    const auto added = await(items.add({{s("asset_id"), Value(s("A7"))}, {s("qty"), Value(2)}}));
    ASSERT_TRUE(added.has_value()) << added.error().text().toStdString();
    EXPECT_EQ(added->field(s("asset_id")), Value(s("A7")));
    // An absent field gives no value at all here, rather than the default Value that value() on
    // Fields gives.
    EXPECT_FALSE(added->field(s("missing")).has_value());

    auto found = await(items.whereEqualTo(s("asset_id"), Value(s("A7"))));
    ASSERT_TRUE(found.has_value()) << found.error().text().toStdString();
    ASSERT_EQ(found->size(), 1);
    EXPECT_EQ(found->front().id(), added->id());
    // reference() must lead back to the document that was found: the next read expects its qty to
    // be 9.
    ASSERT_TRUE(await(found->front().reference().update({{s("qty"), Value(9)}})).has_value());

    auto listed = await(items.orderBy(s("qty")));
    ASSERT_TRUE(listed.has_value()) << listed.error().text().toStdString();
    ASSERT_EQ(listed->size(), 1);
    EXPECT_EQ(listed->front().field(s("qty")), Value(9));
    EXPECT_EQ(listed->front().field(s("asset_id")), Value(s("A7")));

    ASSERT_TRUE(await(items.doc(added->id()).remove()).has_value());
    listed = await(items.orderBy(s("qty")));
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(listed->isEmpty());
}

// The figures of the overview: counts with and without an equality filter
// and sums that take whole numbers and reals and skip everything else.
TEST_P(StoreConformance, AggregationCountsAndSumsFromTheStore) {
    const auto figures = [this](const AggregateQuery& query) {
        const auto r = await(backend().aggregate(m_collection, query));
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text().toStdString());
        return r.value_or(AggregateResult{-1, {}});
    };
    const AggregateQuery done{AggregateQuery::Equals{s("status"), Value(s("Done"))},
                              {s("quantity")}};
    const AggregateQuery all{std::nullopt, {s("quantity"), s("missing")}};

    // An empty collection: nothing counted, sums of nothing are 0.
    auto empty = figures(all);
    EXPECT_EQ(empty.count, 0);
    ASSERT_EQ(empty.sums.size(), 2);
    EXPECT_EQ(empty.sums[0], Value(0));
    EXPECT_EQ(figures(done).count, 0);

    add({{s("status"), Value(s("Done"))}, {s("quantity"), Value(4)}});
    add({{s("status"), Value(s("Done"))}, {s("quantity"), Value(2.5)}});
    add({{s("status"), Value(s("done"))}, {s("quantity"), Value(100)}});
    add({{s("status"), Value(s("Open"))}, {s("quantity"), Value(s("7"))}});  // no number
    add({{s("quantity"), Value(true)}});
    add({{s("quantity"), Value(-1)}});
    add({{s("name"), Value(s("no status, no quantity"))}});

    const auto every = figures(all);
    EXPECT_EQ(every.count, 7);
    ASSERT_EQ(every.sums.size(), 2);
    EXPECT_EQ(every.sums[0], Value(105.5));
    EXPECT_EQ(every.sums[1], Value(0));
    const auto finished = figures(done);
    EXPECT_EQ(finished.count, 2);
    ASSERT_EQ(finished.sums.size(), 1);
    EXPECT_EQ(finished.sums[0], Value(6.5));
    EXPECT_EQ(figures({AggregateQuery::Equals{s("status"), Value(s("Started"))}, {}}).count, 0);

    // Whole numbers alone stay whole.
    const auto open =
        figures({AggregateQuery::Equals{s("status"), Value(s("done"))}, {s("quantity")}});
    ASSERT_EQ(open.sums.size(), 1);
    EXPECT_PRED2(identical, open.sums[0], Value(qint64(100)));
}

// A read's documents hold their backend, and the last of them is often let
// go of on a worker: the backend must still end on the thread that opened
// it, where its objects live.
TEST_P(StoreConformance, EndsOnTheThreadThatOpenedItWhoeverLetsGoLast) {
    // get_deleter gives null unless the shared pointer was made with exactly this deleter type, so
    // a factory has to build its backend with OwnerThreadDeleter.
    const auto* deleter = std::get_deleter<core::OwnerThreadDeleter>(m_backend);
    ASSERT_NE(deleter, nullptr);
    // SetUp ran the factory on this same thread, so this is the owner the deleter must have
    // recorded.
    EXPECT_EQ(deleter->owner(), QThread::currentThread());
}

}  // namespace
}  // namespace korvane::testing
