#pragma once

#include <QDate>
#include <QFuture>
#include <QObject>
#include <QStringList>

#include "core/search_filter.h"
#include "lists/list_controller.h"

namespace korvane::screens {

// What the add dialog holds; the choices start at their defaults.
struct ScheduleForm {
    QString taskId;
    QString frequency = QStringLiteral("Daily");
    QString responsibleParties;
    QString priority = QStringLiteral("Medium");
    QString requiredResources;
    QString status = QStringLiteral("In Review");
    QString description;
};

// The maintenance schedule list with its writes: a list controller
// configured for `maintenance` (ordered by `maintenance_frequency`, found by
// `task_id`) plus the schedule form and the report.
class MaintenanceController : public lists::ListController {
    Q_OBJECT
public:
    // Opens the `maintenance` collection of the process-wide store.
    explicit MaintenanceController(QObject* parent = nullptr);

    static const QStringList& frequencies();
    static const QStringList& priorities();
    static const QStringList& statuses();

    // The messages under the Required Resources inputs for a typed text,
    // empty when Save may store it. The add dialog stores 0 for an empty
    // text; the update dialog needs a number.
    static QString resourcesMessage(const QString& typed);
    static QString newResourcesMessage(const QString& typed);

    // Each completes with true when the dialog that asked should close. A
    // resources text its message refuses writes nothing and completes with
    // false.
    QFuture<bool> addSchedule(const ScheduleForm& form,
                              const QString& formId = core::newDocumentId());
    // Writes the new value into every schedule with that task id.
    // With `seen` (watchVersions() as the dialog opened), a schedule changed
    // since is not written over unseen.
    QFuture<bool> updateRequiredResources(const QString& taskId, const QString& newValueText,
                                          Versions seen = {});
    // Writes `day` as the day every schedule with that task id was last
    // carried out (last_done, alone).
    QFuture<bool> markDone(const QString& taskId, const QDate& day);
    // Deletes every schedule with that task id.
    QFuture<bool> deleteSchedules(const QString& taskId);
};

// The whole number the row's resources text holds, 0 when it holds none.
qint64 resourcesOfRow(const core::Row& row);

}  // namespace korvane::screens
