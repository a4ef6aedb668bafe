#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QStringList>
#include <optional>

#include "core/search_filter.h"
#include "store/collection_reference.h"
#include "store/listed_rows.h"
#include "ui/message_bar.h"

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

// The flows of the maintenance schedule screen, without widgets: reading and
// filtering the list (newest read wins), adding a schedule, changing the
// required resources and deleting by task id. Outcomes go out through
// `outcome`, which the screen forwards to the message bar.
class MaintenanceController : public QObject {
    Q_OBJECT
public:
    // Opens the `maintenance` collection of the process-wide store.
    explicit MaintenanceController(QObject* parent = nullptr);

    // The seven keys of a schedule row, in column order, and their titles.
    static const QStringList& keys();
    static const core::Row& headerRow();
    static const QStringList& frequencies();
    static const QStringList& priorities();
    static const QStringList& statuses();

    // The whole collection ordered by `maintenance_frequency`, ascending.
    QFuture<store::StoreResult<store::Documents>> getMaintenanceSchedule() const;

    // Builds the list again: starts a new read; the rows on display stay
    // until it completes. The search text is kept.
    void _refreshMaintenanceSchedule();
    // Keeps the new search text, filters the rows on display at once and
    // starts a new read.
    void setSearchText(const QString& text);
    const QString& searchText() const { return m_list->searchText(); }

    // True while no read has delivered its rows (or the newest one failed).
    bool isLoading() const { return m_list->isLoading(); }
    // The header row and the schedule rows that pass the search filter.
    QList<core::Row> visibleRows() const { return m_list->visibleRows(); }

    // Each completes with true when the dialog that asked should close.
    QFuture<bool> addSchedule(const ScheduleForm& form);
    // Writes the new value (`newValueText` read as a whole number, else
    // `openedWith`) into every schedule with that task id.
    QFuture<bool> updateRequiredResources(const QString& taskId, const QString& newValueText,
                                          qint64 openedWith);
    // Deletes every schedule with that task id; the dialog stays open.
    QFuture<void> deleteSchedules(const QString& taskId);

    // The report of one schedule row as PDF bytes.
    QFuture<QByteArray> _generatePdf(const QStringList& scheduleRow) const;

signals:
    void rowsChanged();
    void outcome(const QString& text, korvane::ui::MessageBar::Kind kind);

private:
    QFuture<store::StoreResult<store::Documents>> findByTaskId(const QString& taskId) const;

    std::optional<store::CollectionReference> m_collection;
    store::StoreError m_openError;  // why m_collection is missing
    store::ListedRows* m_list;
};

// The whole number the row's resources text holds, 0 when it holds none.
qint64 resourcesOfRow(const core::Row& row);

}  // namespace korvane::screens
