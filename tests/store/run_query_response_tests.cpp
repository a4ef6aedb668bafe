// RunQuery responses read straight from their bytes, against protobuf's own
// parsing of the same bytes followed by decodeDocument.
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/slice.h>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "conformance.h"
#include "store/firestore/firestore_codec.h"
#include "store/firestore/run_query_response.h"
#include "store/firestore/run_query_stream.h"

namespace korvane::testing {
namespace {

using namespace korvane::store;
using namespace korvane::store::firestore;

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// The wire format, written by hand where protobuf's writer cannot say it.
std::string varint(uint64_t v) {
    std::string out;
    do {
        // Seven bits go out per byte, lowest first, and the top bit says that more follow: 300
        // becomes 0xAC 0x02. The loop tests v after writing, so 0 still yields one byte.
        out.push_back(char((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
        v >>= 7;
    } while (v);
    return out;
}
std::string tag(uint32_t number, int wireType) {
    // The field number sits above the three bits of the wire type, so text() with number 17 and
    // type 2 gives 138, a two-byte varint. Widening before the shift keeps the top bits of a large
    // number.
    return varint(uint64_t(number) << 3 | uint32_t(wireType));
}
std::string bytesField(uint32_t number, const std::string& bytes) {
    // Wire type 2 serves strings, bytes and nested messages alike, which is why the helpers below
    // can build whole messages by nesting calls. The length counts bytes, not characters.
    return tag(number, 2) + varint(bytes.size()) + bytes;
}
std::string numberField(uint32_t number, uint64_t v) { return tag(number, 0) + varint(v); }

std::string response(const std::string& document) { return bytesField(1, document); }
std::string name(const std::string& n) { return bytesField(1, n); }
std::string entry(const std::string& key, const std::string& value) {
    // A map travels as repeated small messages with the key in field 1 and the value in field 2.
    // Document fields and map values share this layout and differ only in the number that wraps
    // each entry: 2 in field(), 1 inside mapOf().
    return bytesField(1, key) + bytesField(2, value);
}
std::string field(const std::string& key, const std::string& value) {  // of a document
    return bytesField(2, entry(key, value));
}
std::string text(const std::string& t) { return bytesField(17, t); }
// A negative number turns into its 64-bit two's complement and so takes the full ten varint bytes.
std::string integer(int64_t i) { return numberField(2, uint64_t(i)); }
// Expects each entry already wrapped in bytesField(1, ...). Leaving the wrapping to the caller
// lets a case repeat a key or split one map over two occurrences.
std::string mapOf(const std::string& entries) { return bytesField(6, entries); }  // entry()s
std::string arrayOf(const std::vector<std::string>& values) {
    std::string items;
    for (const auto& v : values) items += bytesField(1, v);
    // The joined items form the ArrayValue message, and field 9 makes it a Value. An empty list
    // still writes field 9 with length 0, so the kind stays set.
    return bytesField(9, items);
}
std::string time(int64_t seconds, int32_t nanos) {
    // Nanoseconds go out as 32 bits: -1 is written as 4294967295 in five bytes, where protobuf's
    // writer would sign-extend it to ten. A reader has to cut the number to 32 bits to get -1
    // back.
    return bytesField(10, numberField(1, uint64_t(seconds)) + numberField(2, uint32_t(nanos)));
}
const std::string kName = name("projects/p/databases/(default)/documents/c/doc1");

// Every kind the store keeps, through protobuf's own writer.
std::string everyKind() {
    v1::RunQueryResponse r;
    r.mutable_document()->set_name("projects/p/databases/(default)/documents/c/Ünï 😀");
    const Fields fields{
        {s("null"), Value()},
        {s("true"), Value(true)},
        {s("false"), Value(false)},
        {s("int64 min"), Value(std::numeric_limits<qint64>::min())},
        {s("int64 max"), Value(std::numeric_limits<qint64>::max())},
        {s("negative zero"), Value(-0.0)},
        {s("nan"), Value(std::numeric_limits<double>::quiet_NaN())},
        {s("inf"), Value(std::numeric_limits<double>::infinity())},
        {s("first time"), Value(QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()))},
        {s("last time"),
         Value(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()))},
        {s("before 1970"), Value(QDateTime::fromMSecsSinceEpoch(-1, QTimeZone::utc()))},
        {s(""), Value(s(""))},
        {s("a.b `c` \\ d"), Value(s("Grüße 😀 \uFEFF 中文"))},
        {s("a long text beyond the shared ones, and then some more"),
         Value(s("also a long text, longer than the texts that are shared"))},
        {s("nested"),
         Value(ValueList{Value(), Value(ValueMap{{s(""), Value(false)}}), Value(ValueList{}),
                         Value(ValueList{Value(ValueList{Value(1)})}), Value(ValueMap{})})},
        {s("map"), Value(ValueMap{{s("x"), Value(ValueMap{{s("y"), Value(s("z"))}})}})},
    };
    encodeFields(fields, r.mutable_document()->mutable_fields());
    r.mutable_document()->mutable_update_time()->set_seconds(1700000000);
    r.mutable_document()->mutable_update_time()->set_nanos(123456789);
    r.mutable_read_time()->set_nanos(5);
    r.set_skipped_results(3);
    return r.SerializeAsString();
}

std::string manyShortTexts() {
    std::vector<std::string> values;
    // 7919 and 5003 have no common factor, so the 5000 values of i give 5000 different texts in
    // scattered order: t0, t2916, t829 and so on. Only 1258, 2087 and 4174 are left out, so the t1
    // of field b repeats a text from the list.
    for (int i = 0; i < 5000; ++i) values.push_back(text("t" + std::to_string(i * 7919 % 5003)));
    return response(kName + field("a", arrayOf(values)) + field("b", text("t1")));
}

// What protobuf's parse and decodeDocument give for `bytes`, which protobuf
// must accept.
StoreResult<std::optional<DocumentData>> throughProtobuf(const std::string& bytes) {
    v1::RunQueryResponse message;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has a result
    // to give.
    EXPECT_TRUE(message.ParseFromString(bytes));
    // A response without a document is a success that holds an empty optional, distinct from the
    // error a document gives when decodeDocument refuses one of its values.
    if (!message.has_document()) return std::nullopt;
    auto document = decodeDocument(message.document());
    if (!document) return std::unexpected(document.error());
    return std::optional(std::move(*document));
}

void expectSameFields(const Fields& got, const Fields& want) {
    // Equal sizes plus a match for each wanted key also rule out extra fields, which the loop
    // alone would not notice.
    EXPECT_EQ(got.size(), want.size());
    for (auto it = want.cbegin(); it != want.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const auto found = got.constFind(it.key());
        // Must stop here when the key is missing, since the next line dereferences the iterator.
        // ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(found, got.cend());
        // everyKind() holds a NaN and a negative zero, and == on doubles suits neither: NaN
        // differs from itself, and -0.0 equals 0.0.
        EXPECT_PRED2(identical, *found, it.value());
    }
}

void expectSameAsProtobuf(RunQueryDecoder& decoder, const std::string& bytes) {
    const auto want = throughProtobuf(bytes);
    const auto got = decoder.decode(bytes);
    ASSERT_EQ(got.has_value(), want.has_value())
        << (got ? want.error() : got.error()).detail().toStdString();
    if (!want) {
        EXPECT_EQ(got.error().code, want.error().code);
        EXPECT_EQ(got.error().message, want.error().message);
        EXPECT_EQ(got.error().ownText, want.error().ownText);
        return;
    }
    ASSERT_EQ(got->has_value(), want->has_value());
    if (!*want) return;
    EXPECT_EQ((*got)->id, (*want)->id);
    EXPECT_EQ((*got)->updateTime, (*want)->updateTime);
    expectSameFields((*got)->fields, (*want)->fields);
}

TEST(RunQueryResponse, ReadsAsProtobufAndDecodeDocumentDo) {
    const std::string bytesValue = bytesField(18, "\x01\x02");
    const std::string referenceValue =
        bytesField(5, "projects/p/databases/(default)/documents/a/b");
    const std::string geoPoint = bytesField(8, std::string("\x09\0\0\0\0\0\0\xf0\x3f", 9));
    const struct {
        const char* what;
        std::string bytes;
        const char* error;  // the text of the value that fails the read; none: it reads
    } cases[] = {
        {"every kind", everyKind(), nullptr},
        {"no document: progress only", bytesField(3, numberField(1, 5)) + numberField(4, 2),
         nullptr},
        {"empty document", response(""), nullptr},
        {"name without a slash", response(name("lonely") + field("k", integer(1))), nullptr},
        {"name ending in a slash", response(name("a/b/") + field("k", integer(1))), nullptr},
        {"unknown fields everywhere",
         numberField(5, 1) + tag(7, 5) + "abcd" + bytesField(99, "zz") +
             response(kName + tag(9, 1) + "12345678" +
                      bytesField(2, entry("k", text("v")) + numberField(3, 9)) +
                      field("t", bytesField(10, numberField(1, 60) + bytesField(7, "x"))) +
                      field("u", text("w") + numberField(30, 1))),
         nullptr},
        {"a field with another wire type is unknown",
         response(kName + tag(1, 0) + varint(3) + field("k", text("v") + numberField(17, 1))),
         nullptr},
        {"later duplicate key wins",
         response(kName + field("k", text("first")) + field("k", integer(2)) +
                  field("j", text("x"))),
         nullptr},
        {"later duplicate replaces a failing value",
         response(kName + field("k", bytesValue) + field("k", text("fine"))), nullptr},
        {"a failing value replaces a good one",
         response(kName + field("k", text("fine")) + field("k", referenceValue)),
         "Unrecognized type: reference_value"},
        {"duplicate keys inside a map value",
         response(kName + field("m", mapOf(bytesField(1, entry("a", text("1"))) +
                                           bytesField(1, entry("a", text("2")))))),
         nullptr},
        {"entry without a key has the empty key",
         response(kName + bytesField(2, bytesField(2, text("no key")))), nullptr},
        {"entry without a value", response(kName + bytesField(2, bytesField(1, "k"))),
         "Unrecognized type: value_type not set"},
        {"entry key sent twice: the last counts",
         response(kName + bytesField(2, bytesField(1, "a") + bytesField(2, text("v")) +
                                            bytesField(1, "b"))),
         nullptr},
        {"document sent twice is merged",
         response(kName + field("a", text("1")) + field("b", text("2"))) +
             response(name("p/q/second") + field("b", integer(3))),
         nullptr},
        {"map value sent twice is merged",
         response(kName + field("m", mapOf(bytesField(1, entry("a", text("1")))) +
                                         mapOf(bytesField(1, entry("b", text("2")))))),
         nullptr},
        {"array value sent twice is joined",
         response(kName + field("l", arrayOf({text("1")}) + arrayOf({integer(2)}))), nullptr},
        {"update time sent twice is merged",
         response(kName + bytesField(4, numberField(1, 1700000000)) +
                  bytesField(4, numberField(2, 5))),
         nullptr},
        {"update time beyond 64 bits of nanoseconds",
         response(kName + bytesField(4, numberField(1, 253402300799))), nullptr},
        {"time sent twice is merged",
         response(kName + field("t", bytesField(10, numberField(1, 86400)) +
                                         bytesField(10, numberField(2, 5000000)))),
         nullptr},
        {"entry value sent twice is merged",
         response(kName +
                  bytesField(2, bytesField(1, "k") +
                                    bytesField(2, mapOf(bytesField(1, entry("a", text("1"))))) +
                                    bytesField(2, mapOf(bytesField(1, entry("b", text("2"))))))),
         nullptr},
        {"the last kind wins", response(kName + field("k", bytesValue + text("kept"))), nullptr},
        {"a later kind starts afresh",
         response(kName + field("k", mapOf(bytesField(1, entry("a", text("1")))) + integer(1) +
                                         mapOf(bytesField(1, entry("b", text("2")))))),
         nullptr},
        {"bytes", response(kName + field("k", text("x") + bytesValue)),
         "Unrecognized type: bytes_value"},
        {"reference", response(kName + field("k", referenceValue)),
         "Unrecognized type: reference_value"},
        {"geo point", response(kName + field("k", geoPoint)), "Unrecognized type: geo_point_value"},
        {"a kind newer than this client", response(kName + field("k", numberField(30, 1))),
         "Unrecognized type: field 30"},
        {"unknown before a reference", response(kName + field("k", geoPoint + referenceValue)),
         "Unrecognized type: reference_value"},
        {"no kind", response(kName + field("k", "")), "Unrecognized type: value_type not set"},
        {"string sent as a number", response(kName + field("k", numberField(17, 1))),
         "Unrecognized type: field 17"},
        {"deep inside a list and a map",
         response(
             kName + field("ok", text("fine")) +
             field("deep", mapOf(bytesField(1, entry("l", arrayOf({text("x"), bytesValue})))))),
         "Unrecognized type: bytes_value"},
        {"time before the first day", response(kName + field("t", time(-62135596801, 0))),
         "Invalid timestamp: -62135596801 s 0 ns"},
        {"time after the last day", response(kName + field("t", time(253402300800, 0))),
         "Invalid timestamp: 253402300800 s 0 ns"},
        {"negative nanoseconds", response(kName + field("t", time(0, -1))),
         "Invalid timestamp: 0 s -1 ns"},
        {"many short texts", manyShortTexts(), nullptr},
    };
    // One decoder for the whole table, as one read decodes many responses.
    RunQueryDecoder decoder;
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            expectSameAsProtobuf(decoder, c.bytes);
            const auto got = decoder.decode(c.bytes);
            ASSERT_EQ(got.has_value(), !c.error);
            if (c.error) {
                EXPECT_EQ(got.error().message, s(c.error));
            }
        }
    }
}

// Builds a value nested `depth` lists deep, in linear time: written back to
// front, so every length is known when it is written.
std::string nestedLists(int depth) {
    // The string holds the bytes last to first, so putting a header in front of the value is a
    // cheap append. Inserting at the front would move the whole content at each level, quadratic
    // work for 20000 lists.
    std::string reversed = text("bottom");
    std::reverse(reversed.begin(), reversed.end());
    const auto wrap = [&reversed](uint32_t number) {
        // The size so far is exactly the length of the content being wrapped. The header is
        // appended reversed, and the final reversal restores its order. With depth 1, the 9 bytes
        // of the text get 2 for the list item and 2 for the list, 13 in all.
        std::string head = tag(number, 2) + varint(reversed.size());
        reversed.append(head.rbegin(), head.rend());
    };
    // Each list adds two messages, the ArrayValue and the Value in it, on top of the document, the
    // entry and its value. 48 lists make 3 + 96 = 99 levels, within protobuf's default limit of
    // 100; 49 make 101 and are refused.
    for (int i = 0; i < depth; ++i) {
        wrap(1);  // ArrayValue.values
        wrap(9);  // Value.array_value
    }
    std::string value(reversed.rbegin(), reversed.rend());
    return response(kName + field("deep", value));
}

TEST(RunQueryResponse, MalformedBytesFailTheReadAsProtobufRefusesThem) {
    // One case swaps the length byte at index 1, which works because the document is shorter than
    // 128 bytes and its length takes a single byte. The document has 60 bytes and the whole
    // response 62, so writing the size of the whole claims two bytes more than follow.
    const std::string valid = response(kName + field("k", text("v")));
    const struct {
        const char* what;
        std::string bytes;
        // True only for the group, where the decoder is stricter than protobuf. The decoder has to
        // refuse each row whatever this says; the flag just records protobuf's own verdict.
        bool protobufAccepts;
    } cases[] = {
        {"length past the end", bytesField(1, kName).substr(0, 10), false},
        {"overlong varint", numberField(4, 1).substr(0, 1) + std::string(10, '\x80') + "\x01",
         false},
        {"varint cut short", numberField(4, 1).substr(0, 1) + "\x80", false},
        {"overlong tag", std::string(5, '\x88') + "\x01" + varint(0), false},
        {"overlong length", tag(1, 2) + std::string(5, '\x80') + std::string(1, '\0'), false},
        {"fixed64 cut short", tag(9, 1) + "1234", false},
        {"fixed32 cut short", tag(9, 5) + "12", false},
        {"field number 0", tag(0, 0) + varint(1), false},
        {"wire type 6", tag(9, 6) + varint(1), false},
        {"wire type 7", tag(9, 7) + varint(1), false},
        {"lone end group", tag(9, 4), false},
        // protobuf keeps a group as an unknown field; the service never sends one.
        {"group", tag(9, 3) + numberField(1, 1) + tag(9, 4), true},
        {"document cut inside", valid.substr(0, 1) + varint(valid.size()) + valid.substr(2), false},
        {"name not UTF-8", response(name("a/\xC0\x80")), false},
        {"key not UTF-8", response(kName + field("\xED\xA0\x80", text("v"))), false},
        {"text not UTF-8", response(kName + field("k", text("\xF4\x90\x80\x80"))), false},
        {"text cut inside a character", response(kName + field("k", text("\xE2\x82"))), false},
        {"replaced text not UTF-8", response(kName + field("k", text("\xFF") + text("fine"))),
         false},
        {"reference not UTF-8", response(kName + field("k", bytesField(5, "\x80"))), false},
        {"nested too deep", nestedLists(49), false},
        {"nested far too deep", nestedLists(20000), false},
        {"malformed time", response(kName + field("t", bytesField(10, tag(1, 0)))), false},
        {"malformed read time", bytesField(3, tag(1, 0) + "\xFF"), false},
    };
    RunQueryDecoder decoder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        v1::RunQueryResponse message;
        EXPECT_EQ(message.ParseFromString(c.bytes), c.protobufAccepts);
        const auto got = decoder.decode(c.bytes);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().code, StatusCode::DataLoss);
        // Only the prefix is fixed, so the decoder is free to word the cause after it.
        EXPECT_TRUE(got.error().message.startsWith(s("Malformed RunQuery response: ")))
            << got.error().message.toStdString();
    }
    // The deepest nesting protobuf takes is taken too.
    expectSameAsProtobuf(decoder, nestedLists(48));
}

// Every cut of a response is read as protobuf reads it: refused, or the
// fields that came whole.
TEST(RunQueryResponse, EveryCutReadsAsProtobufReadsIt) {
    const std::string whole = everyKind();
    RunQueryDecoder decoder;
    // The uncut response is left out, as the table above covers it. The first cut is empty, which
    // protobuf accepts as a response without a document.
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        const std::string cut = whole.substr(0, n);
        v1::RunQueryResponse message;
        // This succeeds only where the cut falls between two top-level fields. A cut inside the
        // document leaves its stated length longer than the bytes that remain.
        if (message.ParseFromString(cut)) {
            expectSameAsProtobuf(decoder, cut);
        } else {
            const auto got = decoder.decode(cut);
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().code, StatusCode::DataLoss);
        }
    }
}

// gRPC hands a large message over in several pieces.
TEST(RunQueryResponse, MessagesInSeveralPiecesAreJoined) {
    const std::string whole = everyKind();
    // Five bytes of tags and lengths precede the document's name, so the first piece ends two
    // letters into it, and a decoder given the pieces unjoined would see a broken string.
    const std::vector<grpc::Slice> pieces{grpc::Slice(whole.substr(0, 7)),
                                          grpc::Slice(whole.substr(7, 100)),
                                          grpc::Slice(whole.substr(107))};
    RunQueryMessage message;
    grpc::ByteBuffer buffer(pieces.data(), pieces.size());
    readRunQueryMessage(buffer, message);
    // Reading uses up the buffer, so a caller has to take what it needs from the message and not
    // from the buffer afterwards.
    EXPECT_FALSE(buffer.Valid());
    ASSERT_TRUE(message.decoded.has_value());
    ASSERT_TRUE(message.decoded->has_value());
    const auto want = throughProtobuf(whole);
    EXPECT_EQ((*message.decoded)->id, (*want)->id);
    expectSameFields((*message.decoded)->fields, (*want)->fields);

    // A message that does not decode is held as its error; the read goes on
    // to report it.
    const grpc::Slice damaged(whole.substr(0, whole.size() - 1));
    // The missing byte is the number of skipped_results, whose tag now stands alone at the end.
    // The same message object is used again, so the error must replace the document held from the
    // first read.
    grpc::ByteBuffer cut(&damaged, 1);
    readRunQueryMessage(cut, message);
    ASSERT_FALSE(message.decoded.has_value());
    EXPECT_EQ(message.decoded.error().code, StatusCode::DataLoss);
}

}  // namespace
}  // namespace korvane::testing
