#pragma once

#include <QStringList>
#include <array>

#include "core/search_filter.h"
#include "store/fields.h"

namespace korvane::store {

// The display texts of numbers, booleans, nulls and times made for the rows
// of one read, so that the same quantity or flag in row after row is one
// shared text rather than a new one per cell. Direct-mapped: a value that
// never comes again costs one look-up and nothing grows.
class DisplayTexts {
public:
    // value.displayText(), shared where it came before.
    QString of(const Value& value);

private:
    struct Slot {
        bool filled = false;
        Value::Kind kind = Value::Kind::Null;
        quint64 bits = 0;
        QString text;
    };
    std::array<Slot, 256> m_slots;
};

// The row a table shows for one document: one text per key, in the given
// order. A missing key gives the empty text; any value gives its display
// text. `texts` may be null: a single row has nothing to share with.
core::Row displayRow(const Fields& fields, const QStringList& keys, DisplayTexts* texts);

}  // namespace korvane::store
