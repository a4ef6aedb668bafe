#pragma once

#include <QFuture>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "core/latest_read.h"
#include "core/search_filter.h"
#include "core/searchable_rows.h"
#include "store/document.h"

namespace korvane::lists {

// The rows of a list screen: a header row and one row per document of the
// newest read (newest read wins), narrowed by the search text.
//
// Reads never overlap: a read asked for while one runs waits (only the
// newest such wish is kept) and the running one, which can no longer win, is
// cancelled; when it lands, the waiting read starts. So what ends on display
// is always a read started after the last call of read(). Rows and their
// search texts are built on a worker, and the rows they replace are freed
// there too.
class ListedRows : public QObject {
    Q_OBJECT
public:
    using Read = QFuture<store::StoreResult<store::Documents>>;
    // Starts one read of the documents.
    using Reader = std::function<Read()>;

    // `keys` name the document fields shown, in column order; `header` holds
    // their column titles and is filtered like a data row.
    ListedRows(core::Row header, QStringList keys, QObject* parent = nullptr);
    ~ListedRows() override;

    // Reads with `reader` now, or as soon as the read in flight lands; what
    // is on display stays until a read started after this call completes.
    void read(Reader reader);

    // Data rows in reverse read order (the header stays first), and a step
    // that finishes each data row, both on the worker that builds the rows,
    // before their search texts are made. Neither by default.
    using AdjustRow = std::function<void(core::Row& row)>;
    void setRowShape(bool descending, AdjustRow adjust) {
        m_descending = descending;
        m_adjust = std::move(adjust);
    }

    // Filters the rows on display at once; reading again is the caller's part.
    void setSearchText(const QString& text);
    const QString& searchText() const { return m_searchText; }

    core::ListState state() const { return m_reads.state(); }
    // Why the newest read failed, while the state is Failed.
    const std::optional<store::StoreError>& failure() const { return m_failure; }
    // A read runs or waits to start.
    bool isReading() const { return m_reading || bool(m_waiting); }
    // The header row and the data rows that pass the search filter; empty
    // unless the state is Rows.
    QList<core::Row> visibleRows() const;

signals:
    void rowsChanged();

private:
    struct Outcome;
    void start();
    void land(core::LatestRead::Ticket ticket, const Outcome& outcome);

    core::Row m_header;
    QStringList m_keys;
    QString m_searchText;
    core::LatestRead m_reads;
    core::LatestRead::Ticket m_ticket = 0;  // the newest read's number
    // The same number for the workers, which skip work for an outdated read.
    std::shared_ptr<std::atomic<core::LatestRead::Ticket>> m_newest;
    std::shared_ptr<const core::SearchableRows> m_shown;
    QList<qsizetype> m_kept;  // positions in m_shown that pass m_searchText
    Reader m_waiting;         // the read to start when the one in flight lands
    Read m_inFlight;
    bool m_reading = false;  // m_inFlight has not landed yet
    std::optional<store::StoreError> m_failure;
    bool m_descending = false;
    AdjustRow m_adjust;
};

}  // namespace korvane::lists
