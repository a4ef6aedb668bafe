#include "screens/maintenance/maintenance_screen.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/due_date.h"
#include "core/guarded_then.h"
#include "report/schedule_report.h"
#include "screens/maintenance/maintenance_controller.h"
#include "screens/maintenance/schedule_days_controller.h"
#include "ui/dialog_inputs.h"
#include "ui/icons.h"
#include "ui/modal_dialog.h"
#include "ui/ruled_table.h"
#include "ui/value_edit_dialog.h"

namespace korvane::screens {

namespace {
// A rounded button of the details dialog with its icon and text.
QPushButton* pillButton(const QString& glyph, const QString& text, const QString& objectName,
                        const QString& background, QWidget* parent) {
    auto* button = new QPushButton(ui::materialIcon(glyph, QColor(0xFF1A1A1A)), text, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setMinimumHeight(36);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: #1A1A1A; border-radius: 18px; "
                       "padding: 0 18px; } QPushButton:focus { border: 2px solid white; }")
            .arg(background));
    return button;
}
}  // namespace

MaintenanceScreen::MaintenanceScreen(QWidget* parent)
    : ui::ListFrame(new MaintenanceController, QStringLiteral("maintenance"),
                    {ui::RowAction::Details, ui::RowAction::Edit}, parent),
      m_controller(qobject_cast<MaintenanceController*>(listController())),
      m_due(new ScheduleDaysController(this)),
      m_print(&report::printScheduleReport) {
    setObjectName(QStringLiteral("maintenanceScreen"));
    setTitle(QStringLiteral("Maintenance Schedule"));
    addTitleButton(
        QStringLiteral("add"), QStringLiteral("Add"), QStringLiteral("addButton"),
        [this] { _showAddPopupScreen(); }, QKeySequence(Qt::CTRL | Qt::Key_N));
    QToolButton* refresh = addRefreshButton();
    onRowAction(ui::RowAction::Details,
                [this](const QStringList& row) { _moreInfoPopupScreen(row); });
    onRowAction(ui::RowAction::Edit, [this](const QStringList& row) {
        _showUpdatePopupScreen(row.value(0), resourcesOfRow(row));
    });
    // The Delete key does what the update dialog's Delete does.
    onRowAction(ui::RowAction::Delete,
                [this](const QStringList& row) { m_controller->deleteSchedules(row.value(0)); });

    // Overdue rows get a red mark.
    table()->rowModel()->setRowMark(
        [due = m_due](const core::Row& row) { return due->markOf(row); });
    connect(m_due, &ScheduleDaysController::changed, table()->rowModel(),
            &ui::RowTableModel::marksChanged);
    // The marks follow the schedules live, this screen's own writes
    // included; Refresh repaints them for a new day, or follows again after
    // the store refused for good. Typing a search reads nothing of it.
    connect(refresh, &QToolButton::clicked, m_due, &ScheduleDaysController::refresh);
    m_due->refresh();
}

void MaintenanceScreen::_showAddPopupScreen() {
    auto* dialog = new ui::ModalDialog(QStringLiteral("Add Maintenance Schedule"), this);
    dialog->setObjectName(QStringLiteral("addScheduleDialog"));
    QWidget* column = dialog->contentLayout()->parentWidget();
    auto* content = dialog->contentLayout();

    const ScheduleForm defaults;
    auto* taskId = ui::centredInput(QStringLiteral("taskIdInput"), column);
    auto* frequency =
        ui::choiceInput(QStringLiteral("frequencyChoice"), MaintenanceController::frequencies(),
                        defaults.frequency, column);
    auto* parties = ui::centredInput(QStringLiteral("responsiblePartiesInput"), column);
    auto* priority =
        ui::choiceInput(QStringLiteral("priorityChoice"), MaintenanceController::priorities(),
                        defaults.priority, column);
    auto* resources = ui::centredInput(QStringLiteral("requiredResourcesInput"), column);
    auto* status = ui::choiceInput(QStringLiteral("statusChoice"),
                                   MaintenanceController::statuses(), defaults.status, column);
    auto* description = ui::centredInput(QStringLiteral("descriptionInput"), column);
    ui::addLabelled(content, QStringLiteral("Task ID"), taskId);
    ui::addLabelled(content, QStringLiteral("Maintenance Frequency"), frequency);
    ui::addLabelled(content, QStringLiteral("Responsible Parties"), parties);
    ui::addLabelled(content, QStringLiteral("Priority"), priority);
    ui::addLabelled(content, QStringLiteral("Required Resources"), resources);
    ui::addLabelled(content, QStringLiteral("Status"), status);
    ui::addLabelled(content, QStringLiteral("Description"), description);
    content->addStretch(1);

    connectAddSave(dialog, dialog->addCancelAndSave(), [=, this](const QString& formId) {
        if (ui::showInputMessage(resources,
                                 MaintenanceController::resourcesMessage(resources->text())))
            return QtFuture::makeReadyFuture(false);
        ScheduleForm form;
        form.taskId = taskId->text();
        form.frequency = frequency->currentText();
        form.responsibleParties = parties->text();
        form.priority = priority->currentText();
        form.requiredResources = resources->text();
        form.status = status->currentText();
        form.description = description->text();
        return m_controller->addSchedule(form, formId);
    });
    taskId->setFocus();
    dialog->open();
}

void MaintenanceScreen::_showUpdatePopupScreen(const QString& taskId, qint64 currentResources) {
    ui::openValueEdit(
        this,
        {.title = QStringLiteral("Update Required Resources"),
         .objectName = QStringLiteral("updateResourcesDialog"),
         .keyLine = QStringLiteral("Task ID: ") + taskId,
         .keyLineName = QStringLiteral("taskIdLine"),
         .label = QStringLiteral("New Required Resources"),
         .inputName = QStringLiteral("newResourcesInput"),
         .startingText = QString::number(currentResources),
         .refusal = &MaintenanceController::newResourcesMessage,
         .action = ui::ValueEdit::Action{QStringLiteral("Delete"), QStringLiteral("deleteButton"),
                                         [this, taskId] {
                                             return m_controller->deleteSchedules(taskId);
                                         }}},
        [this, taskId, seen = m_controller->watchVersions(taskId)](const QString& typed) {
            return m_controller->updateRequiredResources(taskId, typed, seen);
        });
}

void MaintenanceScreen::_moreInfoPopupScreen(const QStringList& scheduleRow) {
    auto* dialog = new ui::ModalDialog(QStringLiteral("Maintenance Schedule Details"), this);
    dialog->setObjectName(QStringLiteral("scheduleDetailsDialog"));
    dialog->panel()->setMinimumWidth(720);
    QWidget* column = dialog->contentLayout()->parentWidget();
    auto* content = dialog->contentLayout();

    // The description is left out here; the printed report carries it.
    auto* table = new ui::RuledTable(6, {}, column);
    table->setObjectName(QStringLiteral("detailsTable"));
    table->setAccessibleName(QStringLiteral("Maintenance Schedule Details"));
    table->setColumnTitles({QStringLiteral("Task ID"), QStringLiteral("Frequency"),
                            QStringLiteral("Parties"), QStringLiteral("Priority"),
                            QStringLiteral("Resources"), QStringLiteral("Status")});
    table->setRows({scheduleRow.mid(0, 6)});
    table->showWholeTexts();
    content->addWidget(table);
    content->addSpacing(12);

    // When it was last carried out and is due next; "Mark done today" writes
    // the day and moves the next due day on.
    const QString taskId = scheduleRow.value(0);
    const QString frequency = scheduleRow.value(1);
    auto* lastDone = ui::addTextLine(content, {}, QStringLiteral("lastDoneLine"));
    auto* nextDue = ui::addTextLine(content, {}, QStringLiteral("nextDueLine"));
    const auto showDue = [lastDone, nextDue](const std::optional<core::DueState>& due) {
        lastDone->setText(QStringLiteral("Last done: ") +
                          (due ? due->lastDoneText() : QStringLiteral("…")));
        nextDue->setText(QStringLiteral("Next due: ") +
                         (due ? due->nextDueText() : QStringLiteral("…")));
    };
    showDue(m_due->dueOf(taskId));
    connect(m_due, &ScheduleDaysController::changed, dialog,
            [this, showDue, taskId] { showDue(m_due->dueOf(taskId)); });
    content->addSpacing(12);

    auto* markDone =
        pillButton(QStringLiteral("task_alt"), QStringLiteral("Mark done today"),
                   QStringLiteral("markDoneButton"), QStringLiteral("#A5D6A7"), column);
    connect(markDone, &QPushButton::clicked, dialog, [this, dialog, taskId, frequency, showDue] {
        const QDate today = m_due->today();
        core::thenGuarded(
            m_controller->markDone(taskId, today), dialog,
            [frequency, today, showDue](bool stored) {
                // The table's marks follow with the live query.
                if (stored) showDue(core::dueState(core::lastDoneValue(today), frequency, today));
            });
    });
    content->addWidget(markDone, 0, Qt::AlignLeft);
    content->addSpacing(8);

    auto* print = pillButton(QStringLiteral("print"), QStringLiteral("Print"),
                             QStringLiteral("printButton"), QStringLiteral("#90CAF9"), column);
    content->addWidget(print, 0, Qt::AlignLeft);
    content->addStretch(1);
    connect(print, &QPushButton::clicked, dialog,
            [this, dialog, scheduleRow] { m_print(dialog, scheduleRow); });
    print->setFocus();
    dialog->open();
}

}  // namespace korvane::screens
