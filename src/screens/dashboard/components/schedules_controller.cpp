#include "screens/dashboard/components/schedules_controller.h"

#include "core/guarded_then.h"
#include "screens/maintenance/maintenance_controller.h"
#include "store/document_row.h"
#include "store/firestore.h"

namespace korvane::screens {

using store::Documents;
using store::StoreResult;

SchedulesController::SchedulesController(QObject* parent)
    : QObject(parent), m_list(new store::ListedRows(headerRow(), keys(), this)) {
    connect(m_list, &store::ListedRows::rowsChanged, this, &SchedulesController::rowsChanged);
    // Without an opened store every read fails and the list stays "Loading...".
    const auto store = store::Firestore::instance();
    if (store)
        m_collection = (*store)->collection(QStringLiteral("maintenance"));
    else
        m_openError = store.error();
}

// The tab shows the first six texts of a schedule row: everything but the
// description, whose key and title come last.
const QStringList& SchedulesController::keys() {
    static const QStringList k = MaintenanceController::keys().first(6);
    return k;
}

const core::Row& SchedulesController::headerRow() {
    static const core::Row h = MaintenanceController::headerRow().first(6);
    return h;
}

QFuture<StoreResult<Documents>> SchedulesController::getMaintenanceSchedule() const {
    if (!m_collection)
        return QtFuture::makeReadyFuture<StoreResult<Documents>>(std::unexpected(m_openError));
    return m_collection->orderBy(QStringLiteral("task_id"));
}

void SchedulesController::build() { m_list->read(getMaintenanceSchedule()); }

void SchedulesController::setSearchText(const QString& text) {
    m_list->setSearchText(text);
    build();
}

}  // namespace korvane::screens
