#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <array>

#include "core/row_block.h"
#include "core/search_filter.h"
#include "store/local/field_codec.h"

namespace korvane::store::local {

// Decodes stored records, one after the other, straight into the entries a
// list keeps: the order key of the value of `orderKey`, then the display
// texts of `keys` (as displayRow gives them for the record's fields), as
// UTF-8. Only the values shown are looked at beyond checking them: a text
// or a whole number goes from its stored bytes to the entry, and no field,
// value or text object is made for it, so a read of 100,000 records makes
// next to none.
class RecordRows {
public:
    RecordRows(const QStringList& keys, const QString& orderKey);

    // Appends the record's order key and cells to `out` as parts after the
    // ones it holds. Fails exactly as decodeFields does on a damaged or
    // unknown record, leaving `out` as it was. A record without the order
    // key gives the key of the null value.
    StoreResult<void> decode(const char* data, qsizetype size, core::EntryTexts& out);

private:
    // The entry of the record just read with the wanted name `wanted`, or -1.
    qsizetype find(qsizetype wanted, bool plain);
    void appendCell(QByteArray& out, StoredValue value);

    // The names looked for, each once, as UTF-8; the order key's is among
    // them if it can be found at all.
    QList<QByteArray> m_wanted;
    // For each key, its place in m_wanted, or -1 for a name no record can
    // hold (a text that is no UTF-8).
    QList<qsizetype> m_cells;
    qsizetype m_order = -1;
    QByteArray m_nullKey;
    // Where each wanted name was in the last record: records of a list
    // mostly share their names in the same order.
    QList<qsizetype> m_hints;
    // Of the record being read: its entries, and their names made texts and
    // back as decodeFields compares them (for a record whose names are not
    // plain).
    QList<StoredEntry> m_entries;
    QList<QByteArray> m_names;
    QList<qsizetype> m_found;
    QByteArray m_scratchText;

    // The display texts of numbers, booleans, nulls and times seen lately,
    // by their stored bytes, so that the same quantity or time in record
    // after record is made a text once. Direct-mapped: nothing grows.
    struct Shown {
        quint8 size = 0;  // no stored value is empty
        std::array<char, 17> stored{};
        QByteArray text;
    };
    std::array<Shown, 256> m_shown;
};

}  // namespace korvane::store::local
