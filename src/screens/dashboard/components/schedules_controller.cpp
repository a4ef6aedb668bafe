#include "screens/dashboard/components/schedules_controller.h"

#include "screens/maintenance/schedule_columns.h"

namespace korvane::screens {

SchedulesController::SchedulesController(QObject* parent)
    : lists::ListController({QStringLiteral("maintenance"), QStringLiteral("task_id"), keys(),
                             headerRow(), QStringLiteral("task_id")},
                            {}, parent) {}

// The tab shows the first six texts of a schedule row: everything but the
// description, whose key and title come last.
const QStringList& SchedulesController::keys() {
    static const QStringList k = scheduleKeys().first(6);
    return k;
}

const core::Row& SchedulesController::headerRow() {
    static const core::Row h = scheduleHeaderRow().first(6);
    return h;
}

}  // namespace korvane::screens
