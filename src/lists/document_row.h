#pragma once

#include <QStringList>

#include "core/search_filter.h"
#include "store/document.h"

namespace korvane::lists {

// The row a table shows for one document: one text per key, in the given
// order. A missing key gives the empty text; any value gives its display
// text (a whole number in plain decimal).
core::Row documentRow(const store::Fields& fields, const QStringList& keys);
core::Row documentRow(const store::Document& document, const QStringList& keys);

// The header row followed by one row per document, in the order given.
QList<core::Row> documentRows(const core::Row& header, const store::Documents& documents,
                              const QStringList& keys);
QList<core::Row> documentRows(const core::Row& header, const QList<store::DocumentData>& documents,
                              const QStringList& keys);

}  // namespace korvane::lists
