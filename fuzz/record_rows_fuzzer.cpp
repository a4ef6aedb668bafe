// A record of the embedded store, as read from its file, decoded straight
// into a list's entry: it fails exactly where and as decoding its fields
// fails, leaving the entry as it was, and otherwise gives the order key of
// the same value and, as UTF-8, the texts the row of those fields shows,
// whatever came before it through the same decoder.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/row_block.h"
#include "lists/document_row.h"
#include "store/local/field_codec.h"
#include "store/local/record_rows.h"

using namespace korvane;
using namespace korvane::store;
using namespace korvane::store::local;

namespace {

// Decodes with `decoder` after an id part and checks it against the fields
// read the usual way.
void check(RecordRows& decoder, const QStringList& keys, const QString& orderName,
           const StoreResult<Fields>& read, const char* data, qsizetype size) {
    static core::EntryTexts entry;
    entry.clear();
    entry.addPart(QByteArrayView("the id"));
    const QByteArray before = entry.bytes();
    const auto decoded = decoder.decode(data, size, entry);
    if (decoded.has_value() != read.has_value()) __builtin_trap();
    if (!read) {
        if (decoded.error().code != read.error().code ||
            decoded.error().message != read.error().message)
            __builtin_trap();
        if (entry.parts() != 1 || entry.bytes() != before) __builtin_trap();
        return;
    }
    if (entry.parts() != 2 + keys.size()) __builtin_trap();
    if (entry.part(0) != QByteArrayView("the id")) __builtin_trap();
    if (entry.part(1) != orderKey(read->value(orderName))) __builtin_trap();
    const core::Row row = lists::documentRow(*read, keys);
    for (qsizetype i = 0; i < keys.size(); ++i)
        if (entry.part(2 + i) != row.at(i).toUtf8()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    const auto length = qsizetype(size);
    const auto read = decodeFields(bytes, length);
    // One decoder for every input, as a read keeps one for all its records.
    static const QStringList fixedKeys{QStringLiteral("a"), QStringLiteral("m"),
                                       QStringLiteral("name"), QString(), QStringLiteral("a")};
    static RecordRows kept(fixedKeys, QStringLiteral("a"));
    check(kept, fixedKeys, QStringLiteral("a"), read, bytes, length);
    // The record's own names, in its order and reversed, and one it lacks.
    if (read) {
        QStringList keys = read->keys();
        std::reverse(keys.begin(), keys.end());
        keys.append(QStringLiteral("\u00E9 absent"));
        keys.append(read->keys());
        const QString orderKey = read->isEmpty() ? QStringLiteral("x") : read->keys().last();
        RecordRows fresh(keys, orderKey);
        check(fresh, keys, orderKey, read, bytes, length);
    }
    return 0;
}
