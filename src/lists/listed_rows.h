#pragma once

#include <QFuture>
#include <QObject>
#include <QStringList>

#include "core/latest_read.h"
#include "core/search_filter.h"
#include "store/document.h"

namespace korvane::lists {

// The rows of a list screen: a header row and one row per document of the
// newest read (newest read wins), narrowed by the search text.
class ListedRows : public QObject {
    Q_OBJECT
public:
    // `keys` name the document fields shown, in column order; `header` holds
    // their column titles and is filtered like a data row.
    ListedRows(core::Row header, QStringList keys, QObject* parent = nullptr);

    // Starts showing the outcome of a new read once it completes; what is on
    // display stays until then, and an older read that completes later is dropped.
    void read(QFuture<store::StoreResult<store::Documents>> documents);

    // Filters the rows on display at once; reading again is the caller's part.
    void setSearchText(const QString& text);
    const QString& searchText() const { return m_searchText; }

    core::ListState state() const { return m_reads.state(); }
    // The header row and the data rows that pass the search filter; empty
    // unless the state is Rows.
    QList<core::Row> visibleRows() const;

signals:
    void rowsChanged();

private:
    core::Row m_header;
    QStringList m_keys;
    QString m_searchText;
    core::LatestRead m_reads;
};

}  // namespace korvane::lists
