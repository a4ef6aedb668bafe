#include "lists/document_row.h"

#include <array>
#include <bit>

namespace korvane::lists {

namespace {

using store::Value;

// The display texts of numbers, booleans, nulls and times made for the rows
// of one read, so that the same quantity or flag in row after row is one
// shared text rather than a new one per cell. Direct-mapped: a value that
// never comes again costs one look-up and nothing grows.
class DisplayTexts {
public:
    QString of(const Value& value) {
        quint64 bits = 0;
        switch (value.kind()) {
            case Value::Kind::String:
                return value.toString();
            case Value::Kind::List:
            case Value::Kind::Map:
                return value.displayText();
            case Value::Kind::Null:
                break;
            case Value::Kind::Boolean:
                bits = value.toBool() ? 1 : 0;
                break;
            case Value::Kind::Integer:
                bits = quint64(value.toInteger());
                break;
            case Value::Kind::Double:
                bits = std::bit_cast<quint64>(value.toDouble());
                break;
            case Value::Kind::Timestamp:
                bits = quint64(value.toDateTime().toMSecsSinceEpoch());
                break;
        }
        // Multiplying spreads reals, whose low bits are mostly zero, too.
        const quint64 mixed = (bits ^ quint64(value.kind())) * 0x9E3779B97F4A7C15u;
        Slot& slot = m_slots[mixed >> 56];
        if (slot.filled && slot.kind == value.kind() && slot.bits == bits) return slot.text;
        slot = {true, value.kind(), bits, value.displayText()};
        return slot.text;
    }

private:
    struct Slot {
        bool filled = false;
        Value::Kind kind = Value::Kind::Null;
        quint64 bits = 0;
        QString text;
    };
    std::array<Slot, 256> m_slots;
};

// `texts` may be null: a single row has nothing to share with.
core::Row rowOf(const store::Fields& fields, const QStringList& keys, DisplayTexts* texts) {
    core::Row row;
    row.reserve(keys.size());
    for (const auto& key : keys) {
        const auto it = fields.constFind(key);
        if (it == fields.cend())
            row.append(QString());
        else
            row.append(texts ? texts->of(*it) : it->displayText());
    }
    return row;
}

}  // namespace

core::Row documentRow(const store::Fields& fields, const QStringList& keys) {
    return rowOf(fields, keys, nullptr);
}

core::Row documentRow(const store::Document& document, const QStringList& keys) {
    return documentRow(document.fields(), keys);
}

namespace {

const store::Fields& fieldsOf(const store::Document& document) { return document.fields(); }
const store::Fields& fieldsOf(const store::DocumentData& document) { return document.fields; }

template <typename List>
QList<core::Row> rowsOf(const core::Row& header, const List& documents, const QStringList& keys) {
    QList<core::Row> rows;
    rows.reserve(documents.size() + 1);
    rows.append(header);
    DisplayTexts texts;
    for (const auto& document : documents) rows.append(rowOf(fieldsOf(document), keys, &texts));
    return rows;
}

}  // namespace

QList<core::Row> documentRows(const core::Row& header, const store::Documents& documents,
                              const QStringList& keys) {
    return rowsOf(header, documents, keys);
}

QList<core::Row> documentRows(const core::Row& header, const QList<store::DocumentData>& documents,
                              const QStringList& keys) {
    return rowsOf(header, documents, keys);
}

}  // namespace korvane::lists
