#pragma once

#include <QStringList>
#include <functional>

#include "ui/list_frame.h"

namespace korvane::screens {

class MaintenanceController;
class ScheduleDaysController;

// The maintenance schedule list: app bar with add and refresh, the search
// input, and the ruled table whose rows open the details and update dialogs.
// The flows live in MaintenanceController; this widget wires them to inputs
// and dialogs.
class MaintenanceScreen : public ui::ListFrame {
    Q_OBJECT
public:
    using PrintAction = std::function<void(QWidget* parent, const QStringList& scheduleRow)>;

    explicit MaintenanceScreen(QWidget* parent = nullptr);

    MaintenanceController* controller() const { return m_controller; }
    // When the schedules are due; overdue rows are marked from it.
    ScheduleDaysController* due() const { return m_due; }

    void _showAddPopupScreen();
    void _showUpdatePopupScreen(const QString& taskId, qint64 currentResources);
    void _moreInfoPopupScreen(const QStringList& scheduleRow);

    // The details dialog's Print: the report's print flow by default; tests
    // put their own here.
    void setPrintAction(PrintAction action) { m_print = std::move(action); }

private:
    MaintenanceController* m_controller;
    ScheduleDaysController* m_due;
    PrintAction m_print;
};

}  // namespace korvane::screens
