// A record of the embedded store as read from its file, which may be damaged:
// decoding either fails with an error value or gives fields that encode back
// to one canonical record, and whose index keys order and match as the
// values themselves do; splicing a change into it fails alike or reads back
// as the record with the change.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "store/local/field_codec.h"

using namespace korvane::store;
using namespace korvane::store::local;

namespace {

// Map keys compare by UTF-16 units in compareValues but by UTF-8 bytes in the
// index keys; the two differ only for keys mixing characters above U+FFFF
// with U+E000..U+FFFF. That known difference is left out of the comparison.
bool holdsMap(const Value& v) {
    if (v.kind() == Value::Kind::Map) return true;
    if (v.kind() != Value::Kind::List) return false;
    for (const Value& e : v.toList())
        if (holdsMap(e)) return true;
    return false;
}

int sign(int c) { return (c > 0) - (c < 0); }
int sign(std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

int compareBytes(const QByteArray& a, const QByteArray& b) {
    const int c = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
    return c != 0 ? sign(c) : sign(int(a.size() > b.size()) - int(a.size() < b.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kept across inputs, as the store keeps it across reads: shared texts
    // must read exactly as texts decoded afresh.
    static SharedTexts texts;
    const auto read = decodeFields(reinterpret_cast<const char*>(data), qsizetype(size), &texts);
    const auto plain = decodeFields(reinterpret_cast<const char*>(data), qsizetype(size));
    if (read.has_value() != plain.has_value()) __builtin_trap();
    // A read decodes record after record into one shared array: this record
    // reads the same there, after another one, and a failure leaves the
    // array as it was.
    static QList<Fields::Entry> block;
    block = {Fields::Entry{QStringLiteral("before"), Value(1)}};
    const auto into =
        decodeFieldsInto(reinterpret_cast<const char*>(data), qsizetype(size), &texts, block);
    if (into.has_value() != read.has_value()) __builtin_trap();
    if (!into && block.size() != 1) __builtin_trap();
    if (into && (block.size() != 1 + *into ||
                 encodeFields(Fields::fromStretch(block, 1, *into)) != encodeFields(*read)))
        __builtin_trap();
    // An update splices the record: it reads as the record did with the
    // change written over it, and fails where a read fails.
    const Fields change{{QStringLiteral("m"), Value(7)}};
    const auto spliced = spliceFields(reinterpret_cast<const char*>(data), qsizetype(size), change);
    if (spliced.has_value() != read.has_value()) __builtin_trap();
    if (!read) {
        if (read.error().message.isEmpty()) __builtin_trap();
        return 0;
    }
    {
        Fields want = *read;
        want.insert(QStringLiteral("m"), Value(7));
        const auto after = decodeFields(spliced->constData(), spliced->size());
        if (!after || encodeFields(*after) != encodeFields(want)) __builtin_trap();
    }
    if (encodeFields(*read) != encodeFields(*plain) || read->keys() != plain->keys())
        __builtin_trap();
    // Fields are in name order, each name once, however the record had them.
    const QStringList names = read->keys();
    for (qsizetype i = 1; i < names.size(); ++i)
        if (!(names[i - 1] < names[i])) __builtin_trap();

    const QByteArray record = encodeFields(*read);
    const auto again = decodeFields(record.constData(), record.size());
    if (!again || encodeFields(*again) != record || again->keys() != read->keys()) __builtin_trap();
    // Any one changed byte of a record as written is caught.
    QByteArray changed = record;
    const qsizetype at = qsizetype(size % size_t(record.size()));
    changed[at] = char(changed[at] ^ char(1 + data[0] % 255));
    if (decodeFields(changed.constData(), changed.size())) __builtin_trap();

    QList<Value> values;
    for (auto it = read->cbegin(); it != read->cend(); ++it) {
        if (compareValues(it.value(), again->value(it.key())) != 0) __builtin_trap();
        if (!holdsMap(it.value())) values.append(it.value());
    }
    for (const Value& a : values) {
        const QByteArray keyA = orderKey(a);
        for (const Value& b : values) {
            if (compareBytes(keyA, orderKey(b)) != sign(compareValues(a, b))) __builtin_trap();
        }
    }
    return 0;
}
