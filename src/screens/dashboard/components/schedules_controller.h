#pragma once

#include <QStringList>

#include "core/search_filter.h"
#include "lists/list_controller.h"

namespace korvane::screens {

// The dashboard's read-only schedule list: a list controller that reads the
// whole `maintenance` collection by `task_id` whenever the list is built (at
// creation and at every change of the search text). It writes nothing.
class SchedulesController : public lists::ListController {
    Q_OBJECT
public:
    // Opens the `maintenance` collection of the process-wide store.
    explicit SchedulesController(QObject* parent = nullptr);

    // The six keys shown, in column order, and their column titles.
    static const QStringList& keys();
    static const core::Row& headerRow();

    // The whole collection ordered by `task_id`, ascending.
    QFuture<store::StoreResult<store::Documents>> getMaintenanceSchedule() const { return read(); }
    // Starts a new read; the rows on display stay until it completes.
    void build() { refresh(); }
};

}  // namespace korvane::screens
