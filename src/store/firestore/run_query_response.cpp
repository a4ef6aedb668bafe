#include "store/firestore/run_query_response.h"

#include <QtEndian>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "firestore_subset.pb.h"
#include "store/firestore/value_rules.h"
#include "store/shared_texts.h"

namespace korvane::store::firestore {

namespace {

namespace v1 = ::google::firestore::v1;
using Timestamp = ::google::protobuf::Timestamp;

enum WireType : uint32_t { kVarint = 0, kFixed64 = 1, kLength = 2, kFixed32 = 5 };

// protobuf refuses messages nested deeper than this below the outermost one.
constexpr int kMostNesting = 100;
// Every map's entries carry their key and value under these numbers.
constexpr uint32_t kEntryKey = 1;
constexpr uint32_t kEntryValue = 2;

struct Field {
    uint32_t number = 0;
    uint32_t wireType = 0;
    uint64_t bits = 0;       // varint and fixed-size fields
    std::string_view bytes;  // length-delimited fields
};

// Whether `text` is valid UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF), as protobuf requires of its string fields.
bool isUtf8(std::string_view text, bool& ascii) {
    // Most texts are ASCII, which is UTF-8 as it stands.
    ascii = SharedTexts::isAscii(text);
    if (ascii) return true;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // overlong
            if (c == 0xED) high = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;   // overlong
            if (c == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (n - i < length || p[i + 1] < low || p[i + 1] > high) return false;
        for (size_t k = 2; k < length; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        i += length;
    }
    return true;
}

}  // namespace

// The texts shared across the documents of a read, and the room the next
// document makes for its fields: as many as the last one had.
struct RunQueryDecoder::Texts : SharedTexts {
    qsizetype lastFieldCount = 0;
};

namespace {

// A map being read: a later entry for a key replaces an earlier one, so a
// value that failed counts only while no later entry replaces it.
template <typename Map>
class MapBuilder {
public:
    void put(const QString& key, StoreResult<Value>&& value) {
        if (!m_failed.empty())
            std::erase_if(m_failed, [&key](const auto& failed) { return failed.first == key; });
        if (value)
            m_entries.append(Fields::Entry{key, std::move(*value)});
        else
            m_failed.emplace_back(key, std::move(value.error()));
    }

    void reserve(qsizetype n) { m_entries.reserve(n); }
    // Where the next entry goes among those put so far.
    size_t position() const { return size_t(m_entries.size() + qsizetype(m_failed.size())); }

    StoreResult<Map> finish() && {
        if (!m_failed.empty()) return std::unexpected(std::move(m_failed.front().second));
        // Entries come in the sender's order: put in name order once, at the end.
        return Fields::fromEntries(std::move(m_entries));
    }

private:
    QList<Fields::Entry> m_entries;
    std::vector<std::pair<QString, StoreError>> m_failed;
};

// One Value as its fields arrive: the last field of the kind wins, and a map,
// list or time sent again is merged into the one before.
struct PendingValue {
    uint32_t kind = 0;          // the number of the kind's field; 0: none yet
    uint32_t firstUnknown = 0;  // the first field our messages do not declare
    uint64_t bits = 0;
    std::string_view text;
    bool ascii = false;
    qint64 seconds = 0;
    qint32 nanos = 0;
    ValueList list;
    std::optional<StoreError> listError;
    MapBuilder<ValueMap> map;
};

StoreResult<Value> finish(PendingValue& v, RunQueryDecoder::Texts& texts) {
    switch (v.kind) {
        case v1::Value::kStringValueFieldNumber:
            return Value(texts.text(v.text, v.ascii));
        case v1::Value::kNullValueFieldNumber:
            return Value();
        case v1::Value::kBooleanValueFieldNumber:
            return Value(v.bits != 0);
        case v1::Value::kIntegerValueFieldNumber:
            return Value(qint64(v.bits));
        case v1::Value::kDoubleValueFieldNumber:
            return Value(std::bit_cast<double>(v.bits));
        case v1::Value::kTimestampValueFieldNumber:
            return timeValue(v.seconds, v.nanos);
        case v1::Value::kArrayValueFieldNumber:
            if (v.listError) return std::unexpected(std::move(*v.listError));
            return Value(v.list);
        case v1::Value::kMapValueFieldNumber: {
            auto map = std::move(v.map).finish();
            if (!map) return std::unexpected(std::move(map.error()));
            return Value(*map);
        }
        default:
            return unrecognizedKind(int(v.kind), int(v.firstUnknown));
    }
}

// Reads the wire format of one response. A malformed byte stops the read
// at once; a value the store cannot keep is kept as that value's error,
// since a later field may still replace it.
class Decoder {
public:
    explicit Decoder(RunQueryDecoder::Texts& texts) : m_texts(texts) {
        m_fields.reserve(texts.lastFieldCount);
    }

    StoreResult<std::optional<DocumentData>> response(std::string_view in) {
        bool hasDocument = false;
        Field f;
        while (next(in, f)) {
            if (f.wireType != kLength) continue;
            if (f.number == v1::RunQueryResponse::kDocumentFieldNumber) {
                hasDocument = true;
                if (!document(f.bytes, 1)) break;
            } else if (f.number == v1::RunQueryResponse::kReadTimeFieldNumber) {
                if (!skipTimestamp(f.bytes, 1)) break;
            }
        }
        if (m_malformed)
            return storeError(
                StatusCode::DataLoss,
                QStringLiteral("Malformed RunQuery response: ") + QLatin1StringView(m_malformed));
        if (!hasDocument) return std::nullopt;
        auto fields = std::move(m_fields).finish();
        if (!fields) return std::unexpected(std::move(fields.error()));
        m_texts.lastFieldCount = fields->size();
        const auto slash = m_name.rfind('/');
        const auto id = slash == std::string_view::npos ? m_name : m_name.substr(slash + 1);
        bool ascii = false;
        isUtf8(id, ascii);
        return DocumentData{SharedTexts::textOf(id, ascii), std::move(*fields),
                            updateTimeNanos(m_updatedSeconds, m_updatedNanos)};
    }

private:
    bool fail(const char* what) {
        m_malformed = what;
        return false;
    }

    bool enter(int depth) { return depth <= kMostNesting || fail("nested too deep"); }

    bool utf8(std::string_view text, bool& ascii) {
        return isUtf8(text, ascii) || fail("a text is not valid UTF-8");
    }

    // Takes the next field off the front of `in`: false at its end, or
    // (with m_malformed set) when the bytes are not a field.
    bool next(std::string_view& in, Field& f) {
        if (in.empty()) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(in.data());
        const auto* const end = p + in.size();
        // A tag: at most five bytes, bits past 32 dropped.
        uint64_t tagBits;
        if (!varint(p, end, tagBits, 5)) return fail("a field tag is cut short or too long");
        const auto tag = uint32_t(tagBits);
        f.number = tag >> 3;
        f.wireType = tag & 7;
        if (f.number == 0) return fail("a field has number 0");
        switch (f.wireType) {
            case kVarint:
                if (!varint(p, end, f.bits, 10)) return fail("a number is cut short or too long");
                break;
            case kFixed64:
                if (end - p < 8) return fail("a number is cut short");
                f.bits = qFromLittleEndian<quint64>(p);
                p += 8;
                break;
            case kFixed32:
                if (end - p < 4) return fail("a number is cut short");
                f.bits = qFromLittleEndian<quint32>(p);
                p += 4;
                break;
            case kLength: {
                // A length: at most five bytes, and within what is left.
                uint64_t length;
                if (!varint(p, end, length, 5)) return fail("a length is cut short or too long");
                if (length > uint64_t(end - p)) return fail("a length runs past the end");
                f.bytes = {reinterpret_cast<const char*>(p), size_t(length)};
                p += length;
                break;
            }
            default:  // groups (3, 4) are not used by the service; 6 and 7 do not exist
                return fail("a field has a wire type the service does not send");
        }
        in = {reinterpret_cast<const char*>(p), size_t(end - p)};
        return true;
    }

    // A varint of at most `most` bytes (ten for numbers), bits past 64 dropped.
    static bool varint(const unsigned char*& p, const unsigned char* end, uint64_t& out, int most) {
        uint64_t value = 0;
        for (int i = 0; i < most && p != end; ++i) {
            const unsigned char b = *p++;
            value |= uint64_t(b & 0x7F) << (7 * i);
            if (b < 0x80) {
                out = value;
                return true;
            }
        }
        return false;
    }

    // A message whose content is not used (the create time): only
    // its form is checked.
    bool skipTimestamp(std::string_view in, int depth) {
        if (!enter(depth)) return false;
        Field f;
        while (next(in, f)) {
        }
        return !m_malformed;
    }

    bool timestamp(std::string_view in, qint64& seconds, qint32& nanos, int depth) {
        if (!enter(depth)) return false;
        Field f;
        while (next(in, f)) {
            if (f.wireType != kVarint) continue;
            if (f.number == Timestamp::kSecondsFieldNumber) seconds = qint64(f.bits);
            if (f.number == Timestamp::kNanosFieldNumber) nanos = qint32(uint32_t(f.bits));
        }
        return !m_malformed;
    }

    bool document(std::string_view in, int depth) {
        if (!enter(depth)) return false;
        Field f;
        while (next(in, f)) {
            if (f.wireType != kLength) continue;
            switch (f.number) {
                case v1::Document::kNameFieldNumber: {
                    bool ascii;
                    if (!utf8(f.bytes, ascii)) return false;
                    m_name = f.bytes;
                    break;
                }
                case v1::Document::kFieldsFieldNumber:
                    if (!entry(f.bytes, m_fields, depth + 1)) return false;
                    break;
                case v1::Document::kCreateTimeFieldNumber:
                    if (!skipTimestamp(f.bytes, depth + 1)) return false;
                    break;
                case v1::Document::kUpdateTimeFieldNumber:
                    // A message sent twice is merged: a later field of it wins.
                    if (!timestamp(f.bytes, m_updatedSeconds, m_updatedNanos, depth + 1))
                        return false;
                    break;
                default:
                    break;
            }
        }
        return !m_malformed;
    }

    template <typename Map>
    bool entry(std::string_view in, MapBuilder<Map>& into, int depth) {
        if (!enter(depth)) return false;
        std::string_view key;
        PendingValue v;
        Field f;
        while (next(in, f)) {
            if (f.wireType != kLength) continue;
            if (f.number == kEntryKey) {
                bool ascii;
                if (!utf8(f.bytes, ascii)) return false;
                key = f.bytes;
            } else if (f.number == kEntryValue) {
                if (!value(f.bytes, v, depth + 1)) return false;
            }
        }
        if (m_malformed) return false;
        into.put(m_texts.name(key, into.position()), finish(v, m_texts));
        return true;
    }

    bool value(std::string_view in, PendingValue& v, int depth) {
        if (!enter(depth)) return false;
        Field f;
        while (next(in, f)) {
            if (valueField(f, v, depth)) continue;
            if (m_malformed) return false;
            if (v.firstUnknown == 0) v.firstUnknown = f.number;
        }
        return !m_malformed;
    }

    // Takes one of Value's declared fields; false for any other field (or a
    // declared one sent with another wire type), and on malformed bytes.
    bool valueField(const Field& f, PendingValue& v, int depth) {
        switch (f.number) {
            case v1::Value::kBooleanValueFieldNumber:
            case v1::Value::kIntegerValueFieldNumber:
            case v1::Value::kNullValueFieldNumber:
            case v1::Value::kDoubleValueFieldNumber: {
                const bool isDouble = f.number == v1::Value::kDoubleValueFieldNumber;
                if (f.wireType != (isDouble ? kFixed64 : kVarint)) return false;
                v.kind = f.number;
                v.bits = f.bits;
                return true;
            }
            case v1::Value::kStringValueFieldNumber:
            case v1::Value::kReferenceValueFieldNumber:
                if (f.wireType != kLength || !utf8(f.bytes, v.ascii)) return false;
                v.kind = f.number;
                v.text = f.bytes;
                return true;
            case v1::Value::kBytesValueFieldNumber:
                if (f.wireType != kLength) return false;
                v.kind = f.number;
                return true;
            case v1::Value::kMapValueFieldNumber:
                if (f.wireType != kLength) return false;
                if (v.kind != f.number) {
                    v.kind = f.number;
                    v.map = {};
                }
                return mapValue(f.bytes, v.map, depth + 1);
            case v1::Value::kArrayValueFieldNumber:
                if (f.wireType != kLength) return false;
                if (v.kind != f.number) {
                    v.kind = f.number;
                    v.list = {};
                    v.listError.reset();
                }
                return arrayValue(f.bytes, v, depth + 1);
            case v1::Value::kTimestampValueFieldNumber:
                if (f.wireType != kLength) return false;
                if (v.kind != f.number) {
                    v.kind = f.number;
                    v.seconds = 0;
                    v.nanos = 0;
                }
                return timestamp(f.bytes, v.seconds, v.nanos, depth + 1);
            default:
                return false;
        }
    }

    bool mapValue(std::string_view in, MapBuilder<ValueMap>& into, int depth) {
        if (!enter(depth)) return false;
        Field f;
        while (next(in, f))
            if (f.number == v1::MapValue::kFieldsFieldNumber && f.wireType == kLength &&
                !entry(f.bytes, into, depth + 1))
                return false;
        return !m_malformed;
    }

    bool arrayValue(std::string_view in, PendingValue& into, int depth) {
        if (!enter(depth)) return false;
        Field f;
        while (next(in, f)) {
            if (f.number != v1::ArrayValue::kValuesFieldNumber || f.wireType != kLength) continue;
            PendingValue element;
            if (!value(f.bytes, element, depth + 1)) return false;
            auto decoded = finish(element, m_texts);
            if (!decoded) {
                if (!into.listError) into.listError = std::move(decoded.error());
            } else if (!into.listError) {
                into.list.append(std::move(*decoded));
            }
        }
        return !m_malformed;
    }

    RunQueryDecoder::Texts& m_texts;
    const char* m_malformed = nullptr;
    std::string_view m_name;
    MapBuilder<Fields> m_fields;
    qint64 m_updatedSeconds = 0;  // the document's update time
    qint32 m_updatedNanos = 0;
};

}  // namespace

RunQueryDecoder::RunQueryDecoder() : m_texts(std::make_unique<Texts>()) {}
RunQueryDecoder::~RunQueryDecoder() = default;

StoreResult<std::optional<DocumentData>> RunQueryDecoder::decode(std::string_view bytes) {
    return Decoder(*m_texts).response(bytes);
}

}  // namespace korvane::store::firestore
