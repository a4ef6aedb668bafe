#pragma once

#include <QList>
#include <QStringList>

#include "core/search_filter.h"
#include "store/display_row.h"
#include "store/fields.h"
#include "store/shared_texts.h"

namespace korvane::store::local {

// Decodes stored records, one after the other, straight into the rows a list
// shows: the display texts of `keys` (as displayRow gives them for the
// record's fields) and the value of `orderKey`. The fields of one record live
// only in a scratch array used again for the next, so a read of 100,000
// records makes no document of any of them.
class RecordRows {
public:
    RecordRows(QStringList keys, QString orderKey, SharedTexts* texts);

    // Fails as decodeFields does on a damaged or unknown record. A record
    // without the order key gives a null value.
    StoreResult<void> decode(const char* data, qsizetype size, core::Row& row, Value& orderValue);

private:
    QStringList m_keys;
    QString m_orderKey;
    SharedTexts* m_texts;
    DisplayTexts m_display;
    QList<Fields::Entry> m_scratch;
};

}  // namespace korvane::store::local
