#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/search_filter.h"

namespace korvane::core {

// The text a row is searched in: its texts joined with nothing between them,
// lower-cased (what rowMatches looks at).
QString searchTextOf(const Row& row);

// Rows together with the text the search looks at for each of them (see
// rowMatches), made once so that a keystroke is a plain scan. Built off the
// UI thread when a read lands; never changed afterwards.
class SearchableRows {
public:
    SearchableRows() = default;
    explicit SearchableRows(QList<Row> rows);

    const QList<Row>& rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }

    // The positions of the rows that rowMatches keeps for `searchText`, in
    // order. When given, only the positions in `within` are looked at: the
    // kept rows of a search text that this one extends.
    QList<qsizetype> matching(const QString& searchText,
                              const QList<qsizetype>* within = nullptr) const;

private:
    QList<Row> m_rows;
    QStringList m_texts;  // lower-cased joined texts, one per row
};

}  // namespace korvane::core
