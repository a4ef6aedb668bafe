#include "screens/maintenance/maintenance_controller.h"

#include "core/due_date.h"
#include "core/whole_number.h"
#include "screens/maintenance/schedule_columns.h"

namespace korvane::screens {

namespace {

// These spellings appear in scheduleKeys() as well; change both together, or the fields written
// and the columns listed no longer match.
const QString kTaskId = QStringLiteral("task_id");
const QString kFrequency = QStringLiteral("maintenance_frequency");
const QString kResources = QStringLiteral("required_resources");

}  // namespace

MaintenanceController::MaintenanceController(QObject* parent)
    : lists::ListController(
          {QStringLiteral("maintenance"), kFrequency, scheduleKeys(), scheduleHeaderRow(), kTaskId,
           QStringLiteral("Maintenance Schedule")},
          {QStringLiteral("Maintenance Schedule added successfully"),
           QStringLiteral("Failed to add Maintenance Schedule: "),
           QStringLiteral("Maintenance Schedule Required Resources updated successfully"),
           QStringLiteral("Failed to update Maintenance Schedule Required Resources: "),
           QStringLiteral("Maintenance Schedule deleted successfully"),
           QStringLiteral("Failed to delete Maintenance Schedule: ")},
          parent) {}

// ScheduleForm starts at "Daily", so that default has to stay one of these texts.
const QStringList& MaintenanceController::frequencies() {
    static const QStringList f{QStringLiteral("Hourly"), QStringLiteral("Daily"),
                               QStringLiteral("Weekly"), QStringLiteral("Monthly"),
                               QStringLiteral("Yearly")};
    return f;
}

const QStringList& MaintenanceController::priorities() {
    static const QStringList p{QStringLiteral("High"), QStringLiteral("Medium"),
                               QStringLiteral("Low")};
    return p;
}

const QStringList& MaintenanceController::statuses() { return scheduleStatuses(); }

// Must use the same EmptyText rule as addSchedule(), or the dialog would accept a text that the
// write then refuses.
QString MaintenanceController::resourcesMessage(const QString& typed) {
    return core::wholeNumberRefusal(typed, core::EmptyText::IsZero);
}

QString MaintenanceController::newResourcesMessage(const QString& typed) {
    return core::wholeNumberRefusal(typed, core::EmptyText::Refused);
}

QFuture<bool> MaintenanceController::addSchedule(const ScheduleForm& form, const QString& formId) {
    const auto resources = core::typedWholeNumber(form.requiredResources, core::EmptyText::IsZero);
    if (!resources) return QtFuture::makeReadyFuture(false);
    return add(
        {
            {kTaskId, form.taskId},
            {kFrequency, form.frequency},
            {QStringLiteral("responsible_parties"), form.responsibleParties},
            {QStringLiteral("priority"), form.priority},
            {kResources, *resources},
            {QStringLiteral("status"), form.status},
            {QStringLiteral("description"), form.description},
        },
        formId);
}

QFuture<bool> MaintenanceController::updateRequiredResources(const QString& taskId,
                                                             const QString& newValueText,
                                                             Versions seen) {
    const auto resources = core::typedWholeNumber(newValueText, core::EmptyText::Refused);
    if (!resources) return QtFuture::makeReadyFuture(false);
    return update(taskId, {{kResources, *resources}}, std::move(seen));
}

QFuture<bool> MaintenanceController::markDone(const QString& taskId, const QDate& day) {
    return updateSaying(
        taskId, {{lastDoneKey(), core::lastDoneValue(day)}},
        QStringLiteral("Maintenance Schedule marked done on ") + core::lastDoneValue(day),
        QStringLiteral("Failed to mark Maintenance Schedule done: "));
}

QFuture<bool> MaintenanceController::deleteSchedules(const QString& taskId) {
    return remove(taskId);
}

// Columns count from 0: task_id 0, maintenance_frequency 1, responsible_parties 2, priority 3,
// required_resources 4. Reordering scheduleKeys() means changing this number.
qint64 resourcesOfRow(const core::Row& row) { return core::wholeNumberInCell(row, 4); }

}  // namespace korvane::screens
