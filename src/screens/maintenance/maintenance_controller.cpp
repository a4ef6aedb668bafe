#include "screens/maintenance/maintenance_controller.h"

#include "core/guarded_then.h"
#include "core/whole_number.h"
#include "report/schedule_report.h"
#include "store/document_row.h"
#include "store/firestore.h"

namespace korvane::screens {

using store::Documents;
using store::StoreError;
using store::StoreResult;
using Kind = ui::MessageBar::Kind;

namespace {

const QString kTaskId = QStringLiteral("task_id");
const QString kFrequency = QStringLiteral("maintenance_frequency");
const QString kResources = QStringLiteral("required_resources");

// Starts every write at once and completes, after all of them, with the
// first failure in the order given (or nothing when all succeeded).
QFuture<std::optional<StoreError>> firstFailureOf(QList<QFuture<StoreResult<void>>> writes) {
    return QtFuture::whenAll(writes.begin(), writes.end())
        .then([](const QList<QFuture<StoreResult<void>>>& done) -> std::optional<StoreError> {
            for (const auto& write : done) {
                if (write.resultCount() == 0)
                    return StoreError{store::StatusCode::Cancelled, QStringLiteral("cancelled")};
                const auto result = write.result();
                if (!result) return result.error();
            }
            return std::nullopt;
        });
}

}  // namespace

MaintenanceController::MaintenanceController(QObject* parent)
    : QObject(parent), m_list(new store::ListedRows(headerRow(), keys(), this)) {
    connect(m_list, &store::ListedRows::rowsChanged, this, &MaintenanceController::rowsChanged);
    // Without an opened store every call fails with the store's own error.
    const auto store = store::Firestore::instance();
    if (store)
        m_collection = (*store)->collection(QStringLiteral("maintenance"));
    else
        m_openError = store.error();
}

const QStringList& MaintenanceController::keys() {
    static const QStringList k{kTaskId,
                               kFrequency,
                               QStringLiteral("responsible_parties"),
                               QStringLiteral("priority"),
                               kResources,
                               QStringLiteral("status"),
                               QStringLiteral("description")};
    return k;
}

const core::Row& MaintenanceController::headerRow() {
    static const core::Row h{
        QStringLiteral("Task ID"),      QStringLiteral("Maintenance Freq"),
        QStringLiteral("Parties Resp"), QStringLiteral("Priority"),
        QStringLiteral("Resources"),    QStringLiteral("Status"),
        QStringLiteral("Description"),
    };
    return h;
}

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

const QStringList& MaintenanceController::statuses() {
    static const QStringList s{QStringLiteral("Started"), QStringLiteral("Stopped"),
                               QStringLiteral("Completed"), QStringLiteral("Ongoing"),
                               QStringLiteral("In Review")};
    return s;
}

QFuture<StoreResult<Documents>> MaintenanceController::getMaintenanceSchedule() const {
    if (!m_collection)
        return QtFuture::makeReadyFuture<StoreResult<Documents>>(std::unexpected(m_openError));
    return m_collection->orderBy(kFrequency);
}

QFuture<StoreResult<Documents>> MaintenanceController::findByTaskId(const QString& taskId) const {
    if (!m_collection)
        return QtFuture::makeReadyFuture<StoreResult<Documents>>(std::unexpected(m_openError));
    return m_collection->whereEqualTo(kTaskId, store::Value(taskId));
}

void MaintenanceController::_refreshMaintenanceSchedule() {
    m_list->read(getMaintenanceSchedule());
}

void MaintenanceController::setSearchText(const QString& text) {
    m_list->setSearchText(text);
    _refreshMaintenanceSchedule();
}

QFuture<bool> MaintenanceController::addSchedule(const ScheduleForm& form) {
    const store::Fields fields{
        {kTaskId, form.taskId},
        {kFrequency, form.frequency},
        {QStringLiteral("responsible_parties"), form.responsibleParties},
        {QStringLiteral("priority"), form.priority},
        {kResources, core::readWholeNumber(form.requiredResources).value_or(0)},
        {QStringLiteral("status"), form.status},
        {QStringLiteral("description"), form.description},
    };
    auto added =
        m_collection
            ? m_collection->add(fields)
            : QtFuture::makeReadyFuture<StoreResult<store::Document>>(std::unexpected(m_openError));
    return core::thenGuarded(added, this, [this](const StoreResult<store::Document>& result) {
        if (!result) {
            emit outcome(
                QStringLiteral("Failed to add Maintenance Schedule: ") + result.error().text(),
                Kind::Failure);
            return false;
        }
        emit outcome(QStringLiteral("Maintenance Schedule added successfully"), Kind::Info);
        return true;
    });
}

QFuture<bool> MaintenanceController::updateRequiredResources(const QString& taskId,
                                                             const QString& newValueText,
                                                             qint64 openedWith) {
    const qint64 value = core::readWholeNumber(newValueText).value_or(openedWith);
    const QString failed =
        QStringLiteral("Failed to update Maintenance Schedule Required Resources: ");
    return core::thenGuarded(
               findByTaskId(taskId), this,
               [this, value, failed](const StoreResult<Documents>& found) {
                   if (!found) {
                       emit outcome(failed + found.error().text(), Kind::Failure);
                       return QtFuture::makeReadyFuture(false);
                   }
                   QList<QFuture<StoreResult<void>>> writes;
                   for (const auto& document : *found)
                       writes.append(document.reference().update({{kResources, value}}));
                   return core::thenGuarded(
                       firstFailureOf(std::move(writes)), this,
                       [this, failed](const std::optional<StoreError>& error) {
                           if (error) {
                               emit outcome(failed + error->text(), Kind::Failure);
                               return false;
                           }
                           emit outcome(
                               QStringLiteral(
                                   "Maintenance Schedule Required Resources updated successfully"),
                               Kind::Info);
                           return true;
                       });
               })
        .unwrap();
}

QFuture<void> MaintenanceController::deleteSchedules(const QString& taskId) {
    const QString failed = QStringLiteral("Failed to delete Maintenance Schedule: ");
    return core::thenGuarded(
               findByTaskId(taskId), this,
               [this, failed](const StoreResult<Documents>& found) {
                   if (!found) {
                       emit outcome(failed + found.error().text(), Kind::Failure);
                       return QtFuture::makeReadyFuture();
                   }
                   QList<QFuture<StoreResult<void>>> deletions;
                   for (const auto& document : *found)
                       deletions.append(document.reference().remove());
                   return core::thenGuarded(
                       firstFailureOf(std::move(deletions)), this,
                       [this, failed](const std::optional<StoreError>& error) {
                           if (error)
                               emit outcome(failed + error->text(), Kind::Failure);
                           else
                               emit outcome(
                                   QStringLiteral("Maintenance Schedule deleted successfully"),
                                   Kind::Info);
                       });
               })
        .unwrap();
}

QFuture<QByteArray> MaintenanceController::_generatePdf(const QStringList& scheduleRow) const {
    return report::generateSchedulePdf(scheduleRow);
}

qint64 resourcesOfRow(const core::Row& row) {
    return row.size() > 4 ? core::readWholeNumber(row.at(4)).value_or(0) : 0;
}

}  // namespace korvane::screens
