// A record of the embedded store, as read from its file, decoded straight
// into a list's row: it fails exactly where decoding its fields fails, and
// otherwise gives the texts the row of those fields shows and the same order
// value, whatever came before it through the same decoder.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lists/document_row.h"
#include "store/local/field_codec.h"
#include "store/local/record_rows.h"

using namespace korvane;
using namespace korvane::store;
using namespace korvane::store::local;

namespace {

bool sameValue(const Value& a, const Value& b) {
    return a.kind() == b.kind() && std::is_eq(compareValues(a, b)) &&
           a.displayText() == b.displayText();
}

// Decodes with `decoder` and checks it against the fields read the usual way.
void check(RecordRows& decoder, const QStringList& keys, const QString& orderKey,
           const StoreResult<Fields>& read, const char* data, qsizetype size) {
    core::Row row{QStringLiteral("left from before")};
    Value orderValue(QStringLiteral("left from before"));
    const auto decoded = decoder.decode(data, size, row, orderValue);
    if (decoded.has_value() != read.has_value()) __builtin_trap();
    if (!read) {
        if (decoded.error().message != read.error().message) __builtin_trap();
        return;
    }
    if (row != lists::documentRow(*read, keys)) __builtin_trap();
    if (!sameValue(orderValue, read->value(orderKey))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    const auto length = qsizetype(size);
    static SharedTexts texts;
    const auto read = decodeFields(bytes, length);
    // One decoder for every input, as a read keeps one for all its records.
    static const QStringList fixedKeys{QStringLiteral("a"), QStringLiteral("m"),
                                       QStringLiteral("name"), QString()};
    static RecordRows kept(fixedKeys, QStringLiteral("a"), &texts);
    check(kept, fixedKeys, QStringLiteral("a"), read, bytes, length);
    // The record's own names, in its order and reversed, and one it lacks.
    if (read) {
        QStringList keys = read->keys();
        std::reverse(keys.begin(), keys.end());
        keys.append(QStringLiteral("\u00E9 absent"));
        keys.append(read->keys());
        const QString orderKey = read->isEmpty() ? QStringLiteral("x") : read->keys().last();
        RecordRows fresh(keys, orderKey, &texts);
        check(fresh, keys, orderKey, read, bytes, length);
    }
    return 0;
}
