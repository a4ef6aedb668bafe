#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace korvane::core {

// A row: the texts one table row shows, in column order.
using Row = QStringList;

// Keeps a row when the search text is empty, or when the row's texts joined
// with nothing between them, lower-cased, contain the lower-cased search text.
// The search text is used as typed (not trimmed).
bool rowMatches(const Row& row, const QString& searchText);

// The rows that rowMatches keeps, in order; the header row is filtered like data.
QList<Row> filterRows(const QList<Row>& rows, const QString& searchText);

}  // namespace korvane::core
