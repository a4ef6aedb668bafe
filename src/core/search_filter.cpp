/*
 * Matches rows by a case-insensitive substring search over their joined texts.
 */
#include "core/search_filter.h"

#include "core/searchable_rows.h"

namespace korvane::core {

bool rowMatches(const Row& row, const QString& searchText) {
    if (searchText.isEmpty()) return true;
    return searchTextOf(row).contains(searchText.toLower());
}

// With no separator a match can span cells: "ab" next to "cd" is found by "bc".
QString searchTextOf(const Row& row) { return row.join(QString()).toLower(); }

QList<Row> filterRows(const QList<Row>& rows, const QString& searchText) {
    if (searchText.isEmpty()) return rows;
    // Lower-cased once here, where calling rowMatches would repeat it per row.
    const QString needle = searchText.toLower();
    QList<Row> kept;
    for (const auto& row : rows)
        if (searchTextOf(row).contains(needle)) kept.append(row);
    return kept;
}

}  // namespace korvane::core
