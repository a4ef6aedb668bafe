#include "store/firestore/firestore_codec.h"

#include <algorithm>
#include <vector>

#include "store/firestore/value_rules.h"

namespace korvane::store::firestore {

namespace {

void encodeTime(const QDateTime& time, qint32 extraNanos, google::protobuf::Timestamp* out) {
    const qint64 ms = time.toMSecsSinceEpoch();
    // Floor division, so times before 1970 keep non-negative nanoseconds.
    qint64 seconds = ms / 1000;
    qint64 rest = ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    out->set_seconds(seconds);
    out->set_nanos(int(rest * 1000000) + std::clamp(extraNanos, 0, 999999));
}

QString fromStd(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::string toStd(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// A oneof's case is the number of the field that set it (0: not set).
std::unexpected<StoreError> unrecognized(const v1::Value& value) {
    // A kind newer than our message definition arrives as an unknown field.
    const auto& unknown = value.GetReflection()->GetUnknownFields(value);
    // A kind the message definition knows but decodeValue does not handle gives its own number
    // first; a newer kind gives 0 and the unknown field's number; a value with nothing set gives 0
    // and 0.
    return unrecognizedKind(int(value.value_type_case()),
                            unknown.field_count() > 0 ? unknown.field(0).number() : 0);
}

StoreResult<ValueMap> decodeMap(const google::protobuf::Map<std::string, v1::Value>& fields) {
    ValueMap map;
    for (const auto& [key, value] : fields) {
        auto v = decodeValue(value);
        // One unreadable field fails the whole map; the entries decoded so far are dropped.
        if (!v) return std::unexpected(v.error());
        map.insert(fieldName(key), std::move(*v));
    }
    return map;
}

// ASCII letters, digits and underscores, not starting with a digit: "a_1" passes, "1a", "a.b" and
// the empty name do not. fieldPath quotes whatever fails here.
bool isSimpleName(const QString& name) {
    if (name.isEmpty()) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

// Texts in the order of their UTF-8 bytes (code point order), without
// converting them.
std::strong_ordering compareInUtf8Order(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y) continue;
        // Surrogates (D800-DFFF) stand for code points above every BMP unit,
        // so they rank after E000-FFFF, as their UTF-8 bytes do.
        const auto rank = [](char16_t u) {
            // Swaps the two top ranges: E000-FFFF moves down to D800-F7FF, and surrogates move up
            // to F800-FFFF. So U+FFFD ranks F7FD, below an emoji starting with D83D, which ranks
            // F83D; the raw units would sort the other way round.
            return u >= 0xE000 ? int(u) - 0x800 : u >= 0xD800 ? int(u) + 0x2000 : int(u);
        };
        return rank(x) <=> rank(y);
    }
    // With no difference in the common part, the shorter text comes first: "ab" before "abc".
    return a.size() <=> b.size();
}

}  // namespace

void encodeValue(const Value& value, v1::Value* out) {
    switch (value.kind()) {
        case Value::Kind::Null:
            out->set_null_value(google::protobuf::NULL_VALUE);
            return;
        case Value::Kind::Boolean:
            out->set_boolean_value(value.toBool());
            return;
        case Value::Kind::Integer:
            out->set_integer_value(value.toInteger());
            return;
        case Value::Kind::Double:
            out->set_double_value(value.toDouble());
            return;
        case Value::Kind::Timestamp:
            encodeTime(value.toDateTime(), value.extraNanos(), out->mutable_timestamp_value());
            return;
        case Value::Kind::String:
            out->set_string_value(toStd(value.toString()));
            return;
        case Value::Kind::List: {
            auto* values = out->mutable_array_value()->mutable_values();
            values->Reserve(int(value.toList().size()));
            for (const auto& e : value.toList()) encodeValue(e, values->Add());
            return;
        }
        case Value::Kind::Map:
            encodeFields(value.toMap(), out->mutable_map_value()->mutable_fields());
            return;
    }
}

// Adds to what the target map holds: an existing key is overwritten, other entries stay.
void encodeFields(const Fields& fields, google::protobuf::Map<std::string, v1::Value>* out) {
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        encodeValue(it.value(), &(*out)[toStd(it.key())]);
}

StoreResult<Value> decodeValue(const v1::Value& value) {
    switch (value.value_type_case()) {
        case v1::Value::kNullValue:
            return Value();
        case v1::Value::kBooleanValue:
            return Value(value.boolean_value());
        case v1::Value::kIntegerValue:
            return Value(qint64(value.integer_value()));
        case v1::Value::kDoubleValue:
            return Value(value.double_value());
        case v1::Value::kTimestampValue:
            return timeValue(value.timestamp_value().seconds(), value.timestamp_value().nanos());
        case v1::Value::kStringValue:
            return Value(fromStd(value.string_value()));
        case v1::Value::kArrayValue: {
            ValueList list;
            list.reserve(value.array_value().values_size());
            for (const auto& e : value.array_value().values()) {
                auto v = decodeValue(e);
                // The error of an element becomes the error of the list, however deep the nesting.
                if (!v) return v;
                list.append(std::move(*v));
            }
            return Value(list);
        }
        case v1::Value::kMapValue: {
            auto map = decodeMap(value.map_value().fields());
            if (!map) return std::unexpected(map.error());
            return Value(*map);
        }
        // Reached by values with no kind set and by kinds not listed above, so they give an error
        // instead of being silently read as null.
        default:
            return unrecognized(value);
    }
}

StoreResult<DocumentData> decodeDocument(const v1::Document& document) {
    auto fields = decodeMap(document.fields());
    if (!fields) return std::unexpected(fields.error());
    const std::string& name = document.name();
    const auto slash = name.rfind('/');
    const std::string id = slash == std::string::npos ? name : name.substr(slash + 1);
    return DocumentData{
        fromStd(id), std::move(*fields),
        updateTimeNanos(document.update_time().seconds(), document.update_time().nanos())};
}

// Takes a single field name, not a path: in "a.b" the dot belongs to the name, and the quotes keep
// it from being read as a separator.
std::string fieldPath(const QString& name) {
    if (isSimpleName(name)) return toStd(name);
    QString quoted = name;
    // Backslashes must be doubled first; the other way round, the backslash that escapes a
    // backtick would be doubled too and the backtick would end the quoted name early.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('`'), QStringLiteral("\\`"));
    return toStd(QLatin1Char('`') + quoted + QLatin1Char('`'));
}

void orderByField(QList<DocumentData>& documents, const QString& field) {
    // Look each key up once, dropping the documents without one as we go;
    // the server's order usually holds already, which one pass over
    // neighbours tells, and then nothing moves.
    std::vector<const Value*> keys;
    keys.reserve(size_t(documents.size()));
    // Detaches the list once, up front. The pointers in keys lead into these documents, so the
    // elements must stay in place until the sort is done.
    DocumentData* const all = documents.data();
    qsizetype kept = 0;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const auto key = all[i].fields.constFind(field);
        if (key == all[i].fields.cend()) continue;
        if (kept == i) {
            keys.push_back(&*key);
        } else {  // found again in its new place, whatever moving does to the fields
            // With A, B and C where B lacks the field, C moves from index 2 to 1 and the erase
            // below starts at 2.
            all[kept] = std::move(all[i]);
            keys.push_back(&*all[kept].fields.constFind(field));
        }
        ++kept;
    }
    // Only the tail is removed, so the kept documents do not move and keys[i] still belongs to
    // document i.
    documents.erase(documents.cbegin() + kept, documents.cend());
    const auto before = [&](qsizetype a, qsizetype b) {
        const Value& x = *keys[size_t(a)];
        const Value& y = *keys[size_t(b)];
        // Two strings are compared here by UTF-8 order; all other pairs, mixed kinds included, go
        // to compareValues.
        const auto c = x.isString() && y.isString() ? compareInUtf8Order(x.toString(), y.toString())
                                                    : compareValues(x, y);
        if (c != 0) return c < 0;
        // Equal keys fall back to the document id, so documents with different ids have a definite
        // order although std::sort is not stable.
        return compareInUtf8Order(all[a].id, all[b].id) < 0;
    };
    bool ordered = true;
    // Neighbours are out of order only if the later one belongs strictly before the earlier. Lists
    // of none or one skip the loop and count as ordered.
    for (qsizetype i = 1; i < documents.size() && ordered; ++i) ordered = !before(i, i - 1);
    if (ordered) return;
    // Sorts positions instead of documents, since the comparison looks up both keys and documents
    // by index. Keys 3, 1, 2 give the order 1, 2, 0.
    std::vector<qsizetype> order(size_t(documents.size()));
    for (size_t i = 0; i < order.size(); ++i) order[i] = qsizetype(i);
    std::sort(order.begin(), order.end(), before);
    QList<DocumentData> sorted;
    sorted.reserve(documents.size());
    // Each position occurs once, so each document is moved out once; the comparison must not be
    // used after this point.
    for (const qsizetype i : order) sorted.append(std::move(documents[i]));
    documents = std::move(sorted);
}

}  // namespace korvane::store::firestore
