#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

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
    QStringView searchTextAt(qsizetype i) const {
        return QStringView(m_texts).sliced(m_starts.at(i), m_starts.at(i + 1) - m_starts.at(i));
    }

    QList<Row> m_rows;
    // The lower-cased joined texts of all rows one after the other, in one
    // block rather than a string of its own per row: 100,000 rows would
    // otherwise be as many small allocations, made and freed with every read.
    QString m_texts;
    QList<qsizetype> m_starts;  // where row i's text starts; one more for the end
};

}  // namespace korvane::core
