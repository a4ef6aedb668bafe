// The Firestore client's wire conversion and its opening rules; no server needed.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <limits>

#include "conformance.h"
#include "store/firestore/firestore_backend.h"
#include "store/firestore/firestore_codec.h"

namespace korvane::testing {
namespace {

using namespace korvane::store;
using namespace korvane::store::firestore;

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// Encodes into a document, serialises it as the server would send it, parses
// and decodes it again.
StoreResult<DocumentData> throughTheWire(const Fields& fields) {
    v1::RunQueryResponse sent;
    sent.mutable_document()->set_name("projects/p/databases/(default)/documents/inventory/AbC123");
    encodeFields(fields, sent.mutable_document()->mutable_fields());
    v1::RunQueryResponse received;
    EXPECT_TRUE(received.ParseFromString(sent.SerializeAsString()));
    return decodeDocument(received.document());
}

// The emulator cannot carry integers beyond 2^53, so the limits are checked
// on our own messages.
TEST(FirestoreCodec, ValuesSurviveSerialisation) {
    const QDateTime beforeEpoch(QDate(1969, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc());
    const Fields fields{
        {s("int64 max"), Value(std::numeric_limits<qint64>::max())},
        {s("int64 min"), Value(std::numeric_limits<qint64>::min())},
        {s("beyond 2^53"), Value(qint64(9007199254740993))},
        {s("negative zero"), Value(-0.0)},
        {s("nan"), Value(std::numeric_limits<double>::quiet_NaN())},
        {s("-inf"), Value(-std::numeric_limits<double>::infinity())},
        {s("before 1970"), Value(beforeEpoch)},
        {s("first day"), Value(QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()))},
        {s("a.b `c`"), Value(s("Grüße 😀"))},
        {s("nested"),
         Value(ValueList{Value(), Value(ValueMap{{s(""), Value(false)}}), Value(ValueList{})})},
    };
    const auto back = throughTheWire(fields);
    ASSERT_TRUE(back.has_value()) << back.error().text().toStdString();
    EXPECT_EQ(back->id, s("AbC123"));
    ASSERT_EQ(back->fields.keys(), fields.keys());
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_PRED2(identical, back->fields.value(it.key()), it.value());
    }
    const QDateTime t = back->fields.value(s("before 1970")).toDateTime();
    EXPECT_EQ(t.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(t.toMSecsSinceEpoch(), -1);
}

// Kinds the store does not keep fail the read, even deep inside a list or map.
TEST(FirestoreCodec, UnknownKindsFailTheRead) {
    v1::Value bytes;
    bytes.set_bytes_value("\x01\x02");
    v1::Value reference;
    reference.set_reference_value("projects/p/databases/(default)/documents/a/b");
    v1::Value unset;
    v1::Value geoPoint;  // field 8 with latitude 1.0: not in our message definition
    ASSERT_TRUE(
        geoPoint.ParseFromString(std::string("\x42\x09\x09\x00\x00\x00\x00\x00\x00\xf0\x3f", 11)));
    v1::Value future;  // a kind from a later API version, field 30 (varint 1)
    ASSERT_TRUE(future.ParseFromString(std::string("\xf0\x01\x01", 3)));

    const struct {
        const v1::Value& value;
        const char* kind;
    } cases[] = {{bytes, "bytes_value"},
                 {reference, "reference_value"},
                 {unset, "value_type not set"},
                 {geoPoint, "geo_point_value"},
                 {future, "field 30"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString want = s("Unrecognized type: ") + s(c.kind);
        const auto plain = decodeValue(c.value);
        ASSERT_FALSE(plain.has_value());
        EXPECT_EQ(plain.error().message, want);

        v1::Document doc;
        doc.set_name("projects/p/databases/(default)/documents/c/id");
        (*doc.mutable_fields())[std::string("ok")].set_string_value("fine");
        auto& map = *(*doc.mutable_fields())["deep"].mutable_map_value()->mutable_fields();
        *map["list"].mutable_array_value()->add_values() = c.value;
        const auto read = decodeDocument(doc);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().message, want);
    }
}

TEST(FirestoreCodec, TimesOutsideTheServiceRangeAreRefused) {
    const struct {
        qint64 seconds;
        int nanos;
        bool ok;
    } cases[] = {
        {-62135596800, 0, true},
        {253402300799, 999999999, true},
        {-62135596801, 0, false},
        {253402300800, 0, false},
        {0, -1, false},
        {0, 1000000000, false},
        {std::numeric_limits<qint64>::max(), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        v1::Value v;
        v.mutable_timestamp_value()->set_seconds(c.seconds);
        v.mutable_timestamp_value()->set_nanos(c.nanos);
        const auto r = decodeValue(v);
        EXPECT_EQ(r.has_value(), c.ok);
        if (r) {
            EXPECT_EQ(r->toDateTime().toMSecsSinceEpoch(), c.seconds * 1000 + c.nanos / 1000000);
        }
    }
}

TEST(FirestoreCodec, UpdateTimesKeepEveryNanosecond) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    const struct {
        qint64 seconds;
        int nanos;
        qint64 want;
    } cases[] = {
        {1700000000, 123456789, 1700000000123456789},
        {0, 0, 0},  // not sent
        {-1, 999999999, -1},
        {9223372036, 854775807, kMax},
        {9223372036, 854775808, kMax},  // past 64 bits: held at the end
        {253402300799, 0, kMax},        // the service's last second
        {-62135596800, 0, kMin},        // and its first
        {5, 1000000000, 5999999999},    // nanoseconds kept within a second
        {5, -7, 5000000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        v1::Document doc;
        doc.set_name("projects/p/databases/(default)/documents/c/d");
        doc.mutable_update_time()->set_seconds(c.seconds);
        doc.mutable_update_time()->set_nanos(c.nanos);
        const auto read = decodeDocument(doc);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->updateTime, c.want);
    }
}

// Whatever order the server sends, and whether or not it left out documents
// without the field.
TEST(FirestoreCodec, OrderedReadsAreSortedAndFilteredOnTheClient) {
    QList<DocumentData> docs{
        {s("d"), {{s("k"), Value(s("b"))}}},
        {s("a"), {{s("other"), Value(1)}}},
        {s("c"), {{s("k"), Value(2.5)}}},
        {s("b"), {{s("k"), Value(s("b"))}}},
        {s("e"), {{s("k"), Value()}}},
        {s("f"), {{s("k"), Value(qint64(2))}}},
        // Above the BMP sorts after U+FF01 in UTF-8, before it in UTF-16.
        {s("g"), {{s("k"), Value(s("\U0001F600"))}}},
        {s("h"), {{s("k"), Value(s("\uFF01"))}}},
    };
    const QStringList expected{s("e"), s("f"), s("c"), s("b"), s("d"), s("h"), s("g")};
    orderByField(docs, s("k"));
    QStringList ids;
    for (const auto& d : docs) ids << d.id;
    EXPECT_EQ(ids, expected);
    orderByField(docs, s("k"));  // already in order: stays as it is
    ids.clear();
    for (const auto& d : docs) ids << d.id;
    EXPECT_EQ(ids, expected);
}

TEST(FirestoreCodec, FieldPathsQuoteAnythingButSimpleNames) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {{"task_id", "task_id"},
                 {"_x9", "_x9"},
                 {"9lives", "`9lives`"},
                 {"a.b", "`a.b`"},
                 {"full name", "`full name`"},
                 {"tick`s", "`tick\\`s`"},
                 {"back\\slash", "`back\\\\slash`"},
                 {"ü", "`ü`"}};
    for (const auto& c : cases) EXPECT_EQ(fieldPath(s(c.name)), std::string(c.path)) << c.name;
}

// Plain text goes only to this machine; opening makes no connection yet.
TEST(FirestoreOpen, PlainTextOnlyToLoopback) {
    const struct {
        const char* host;
        bool accepted;
    } cases[] = {
        {"localhost:8080", true},   {"LOCALHOST:1", true},
        {"127.0.0.1:8080", true},   {"127.255.3.4:65535", false},
        {"[::1]:8080", true},       {"", true},  // TLS to the service, signed in as none says
        {"10.0.0.5:8080", false},   {"128.0.0.1:8080", false},
        {"127.0.0.1", false},       {"127.0.0.1:0", false},
        {"127.0.0.1:65536", false}, {"127.0.0:80", false},
        {"127.0.0.1.5:80", false},  {"localhost.evil.example:80", false},
        {"[::2]:8080", false},      {"[::1]8080", false},
        {"::1:8080", false},        {"firestore.example:443", false},
        {"127.0.0.1:80/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const QString credentials = *c.host ? QString() : s("none");
        const auto backend = openFirestoreBackend({s("demo"), s(c.host), {}, 30000, credentials});
        EXPECT_EQ(backend.has_value(), c.accepted);
        if (!backend) {
            EXPECT_EQ(backend.error().code, StatusCode::InvalidArgument);
            EXPECT_TRUE(backend.error().message.contains(s(c.host)))
                << backend.error().message.toStdString();
        }
    }
}

}  // namespace
}  // namespace korvane::testing
