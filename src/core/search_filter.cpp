#include "core/search_filter.h"

namespace korvane::core {

bool rowMatches(const Row& row, const QString& searchText) {
    if (searchText.isEmpty()) return true;
    return row.join(QString()).toLower().contains(searchText.toLower());
}

QList<Row> filterRows(const QList<Row>& rows, const QString& searchText) {
    if (searchText.isEmpty()) return rows;
    const QString needle = searchText.toLower();
    QList<Row> kept;
    for (const auto& row : rows)
        if (row.join(QString()).toLower().contains(needle)) kept.append(row);
    return kept;
}

}  // namespace korvane::core
