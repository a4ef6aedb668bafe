#include "store/display_row.h"

#include <bit>

namespace korvane::store {

QString DisplayTexts::of(const Value& value) {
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

core::Row displayRow(const Fields& fields, const QStringList& keys, DisplayTexts* texts) {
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

}  // namespace korvane::store
