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
};

}  // namespace korvane::screens
