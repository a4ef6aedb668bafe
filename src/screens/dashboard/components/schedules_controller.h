#pragma once

#include <QObject>
#include <QStringList>
#include <optional>

#include "core/search_filter.h"
#include "store/collection_reference.h"
#include "store/listed_rows.h"

namespace korvane::screens {

// The flow of the dashboard's read-only schedule list: reads the whole
// `maintenance` collection by `task_id` whenever the list is built (at
// creation and at every change of the search text) and filters the rows of
// the newest read locally. It writes nothing.
class SchedulesController : public QObject {
    Q_OBJECT
public:
    // Opens the `maintenance` collection of the process-wide store.
    explicit SchedulesController(QObject* parent = nullptr);

    // The six keys shown, in column order, and their column titles.
    static const QStringList& keys();
    static const core::Row& headerRow();

    // The whole collection ordered by `task_id`, ascending.
    QFuture<store::StoreResult<store::Documents>> getMaintenanceSchedule() const;

    // Starts a new read; the rows on display stay until it completes.
    void build();
    // Keeps the new search text, filters the rows on display at once and
    // starts a new read.
    void setSearchText(const QString& text);
    const QString& searchText() const { return m_list->searchText(); }

    // True while no read has delivered its rows (or the newest one failed).
    bool isLoading() const { return m_list->isLoading(); }
    // The header row and the data rows that pass the search filter, in the
    // order read; empty while loading.
    QList<core::Row> visibleRows() const { return m_list->visibleRows(); }

signals:
    void rowsChanged();

private:
    std::optional<store::CollectionReference> m_collection;
    store::StoreError m_openError;  // why m_collection is missing
    store::ListedRows* m_list;
};

}  // namespace korvane::screens
