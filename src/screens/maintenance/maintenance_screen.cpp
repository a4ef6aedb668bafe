#include "screens/maintenance/maintenance_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "report/schedule_report.h"
#include "screens/maintenance/maintenance_controller.h"
#include "ui/icons.h"
#include "ui/message_bar.h"
#include "ui/modal_dialog.h"
#include "ui/ruled_table.h"
#include "ui/search_field.h"
#include "ui/theme.h"

namespace korvane::screens {

namespace {

using ButtonStyle = ui::ModalDialog::ButtonStyle;

QToolButton* appBarButton(const QString& glyph, const QString& name, const QString& objectName,
                          QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAccessibleName(name);
    button->setIcon(ui::materialIcon(glyph));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// A label above its input; the label names the input for screen readers.
void addLabelled(QVBoxLayout* column, const QString& label, QWidget* input) {
    auto* caption = new QLabel(label, input->parentWidget());
    caption->setObjectName(input->objectName() + QStringLiteral("Label"));
    caption->setBuddy(input);
    input->setAccessibleName(label);
    column->addWidget(caption);
    column->addWidget(input);
}

QLineEdit* centredInput(const QString& objectName, QWidget* parent) {
    auto* input = new QLineEdit(parent);
    input->setObjectName(objectName);
    input->setAlignment(Qt::AlignCenter);
    input->setMinimumHeight(36);
    return input;
}

QComboBox* choice(const QString& objectName, const QStringList& entries, const QString& initial,
                  QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->addItems(entries);
    box->setCurrentText(initial);
    box->setMinimumHeight(36);
    return box;
}

}  // namespace

MaintenanceScreen::MaintenanceScreen(QWidget* parent)
    : QWidget(parent),
      m_controller(new MaintenanceController(this)),
      m_search(new ui::SearchField(this)),
      m_body(new QStackedWidget(this)),
      m_loading(new QLabel(QStringLiteral("Loading..."), m_body)),
      m_table(new ui::RuledTable(int(MaintenanceController::keys().size()),
                                 {ui::RowAction::Details, ui::RowAction::Edit}, m_body)),
      m_print(&report::printScheduleReport) {
    setObjectName(QStringLiteral("maintenanceScreen"));

    auto* appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("appBar"));
    auto* title = new QLabel(QStringLiteral("Maintenance Schedule"), appBar);
    title->setObjectName(QStringLiteral("appBarTitle"));
    title->setFont(ui::theme::scaledFont(title->font(), 1.5));
    auto* add = appBarButton(QStringLiteral("add"), QStringLiteral("Add"),
                             QStringLiteral("addButton"), appBar);
    auto* refresh = appBarButton(QStringLiteral("refresh"), QStringLiteral("Refresh"),
                                 QStringLiteral("refreshButton"), appBar);
    auto* barLayout = new QHBoxLayout(appBar);
    barLayout->setContentsMargins(16, 8, 8, 8);
    barLayout->addWidget(title, 1);
    barLayout->addWidget(add);
    barLayout->addWidget(refresh);

    m_search->setObjectName(QStringLiteral("maintenanceSearch"));
    m_loading->setObjectName(QStringLiteral("loadingText"));
    m_loading->setAlignment(Qt::AlignCenter);
    m_table->setObjectName(QStringLiteral("maintenanceTable"));
    m_table->setAccessibleName(QStringLiteral("Maintenance Schedule"));
    m_body->setObjectName(QStringLiteral("maintenanceBody"));
    m_body->addWidget(m_loading);
    m_body->addWidget(m_table);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar);
    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 8, 16, 16);
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);
    auto* bodyRow = new QVBoxLayout;
    bodyRow->setContentsMargins(16, 0, 16, 16);
    bodyRow->addWidget(m_body);
    layout->addLayout(bodyRow, 1);

    connect(add, &QToolButton::clicked, this, &MaintenanceScreen::_showAddPopupScreen);
    connect(refresh, &QToolButton::clicked, this, &MaintenanceScreen::_refreshMaintenanceSchedule);
    connect(m_search, &QLineEdit::textChanged, m_controller, &MaintenanceController::setSearchText);
    connect(m_controller, &MaintenanceController::rowsChanged, this, &MaintenanceScreen::showRows);
    connect(m_controller, &MaintenanceController::outcome, this,
            [this](const QString& text, ui::MessageBar::Kind kind) {
                if (auto* bar = ui::MessageBar::of(this)) bar->showMessage(text, kind);
            });
    connect(m_table, &ui::RuledTable::actionTriggered, this,
            [this](ui::RowAction action, int, const QStringList& row) {
                if (action == ui::RowAction::Details)
                    _moreInfoPopupScreen(row);
                else if (action == ui::RowAction::Edit)
                    _showUpdatePopupScreen(row.value(0), resourcesOfRow(row));
            });

    showRows();
    m_controller->_refreshMaintenanceSchedule();
}

void MaintenanceScreen::_refreshMaintenanceSchedule() {
    m_controller->_refreshMaintenanceSchedule();
}

void MaintenanceScreen::showRows() {
    if (m_controller->isLoading()) {
        m_table->setRows({});
        m_body->setCurrentWidget(m_loading);
        return;
    }
    m_table->setRows(m_controller->visibleRows());
    m_body->setCurrentWidget(m_table);
}

void MaintenanceScreen::_showAddPopupScreen() {
    auto* dialog = new ui::ModalDialog(QStringLiteral("Add Maintenance Schedule"), this);
    dialog->setObjectName(QStringLiteral("addScheduleDialog"));
    QWidget* column = dialog->contentLayout()->parentWidget();
    auto* content = dialog->contentLayout();

    const ScheduleForm defaults;
    auto* taskId = centredInput(QStringLiteral("taskIdInput"), column);
    auto* frequency = choice(QStringLiteral("frequencyChoice"),
                             MaintenanceController::frequencies(), defaults.frequency, column);
    auto* parties = centredInput(QStringLiteral("responsiblePartiesInput"), column);
    auto* priority = choice(QStringLiteral("priorityChoice"), MaintenanceController::priorities(),
                            defaults.priority, column);
    auto* resources = centredInput(QStringLiteral("requiredResourcesInput"), column);
    auto* status = choice(QStringLiteral("statusChoice"), MaintenanceController::statuses(),
                          defaults.status, column);
    auto* description = centredInput(QStringLiteral("descriptionInput"), column);
    addLabelled(content, QStringLiteral("Task ID"), taskId);
    addLabelled(content, QStringLiteral("Maintenance Frequency"), frequency);
    addLabelled(content, QStringLiteral("Responsible Parties"), parties);
    addLabelled(content, QStringLiteral("Priority"), priority);
    addLabelled(content, QStringLiteral("Required Resources"), resources);
    addLabelled(content, QStringLiteral("Status"), status);
    addLabelled(content, QStringLiteral("Description"), description);
    content->addStretch(1);

    auto* cancel = dialog->addButton(QStringLiteral("Cancel"), ButtonStyle::Flat,
                                     QStringLiteral("cancelButton"));
    auto* save = dialog->addButton(QStringLiteral("Save"), ButtonStyle::Raised,
                                   QStringLiteral("saveButton"));
    save->setDefault(true);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, dialog, [=, this] {
        ScheduleForm form;
        form.taskId = taskId->text();
        form.frequency = frequency->currentText();
        form.responsibleParties = parties->text();
        form.priority = priority->currentText();
        form.requiredResources = resources->text();
        form.status = status->currentText();
        form.description = description->text();
        m_controller->addSchedule(form).then(dialog, [dialog](bool close) {
            if (close) dialog->accept();
        });
    });
    taskId->setFocus();
    dialog->open();
}

void MaintenanceScreen::_showUpdatePopupScreen(const QString& taskId, qint64 currentResources) {
    auto* dialog = new ui::ModalDialog(QStringLiteral("Update Required Resources"), this);
    dialog->setObjectName(QStringLiteral("updateResourcesDialog"));
    QWidget* column = dialog->contentLayout()->parentWidget();
    auto* content = dialog->contentLayout();

    auto* taskLine = new QLabel(QStringLiteral("Task ID: ") + taskId, column);
    taskLine->setObjectName(QStringLiteral("taskIdLine"));
    taskLine->setTextFormat(Qt::PlainText);
    content->addWidget(taskLine);
    auto* input = centredInput(QStringLiteral("newResourcesInput"), column);
    // Marked numeric for on-screen keyboards; any text is accepted.
    input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    input->setText(QString::number(currentResources));
    addLabelled(content, QStringLiteral("New Required Resources"), input);
    content->addStretch(1);

    auto* remove = dialog->addButton(QStringLiteral("Delete"), ButtonStyle::Raised,
                                     QStringLiteral("deleteButton"));
    auto* cancel = dialog->addButton(QStringLiteral("Cancel"), ButtonStyle::Flat,
                                     QStringLiteral("cancelButton"));
    auto* save = dialog->addButton(QStringLiteral("Save"), ButtonStyle::Raised,
                                   QStringLiteral("saveButton"));
    save->setDefault(true);
    connect(remove, &QPushButton::clicked, dialog,
            [this, taskId] { m_controller->deleteSchedules(taskId); });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, dialog, [=, this] {
        m_controller->updateRequiredResources(taskId, input->text(), currentResources)
            .then(dialog, [dialog](bool close) {
                if (close) dialog->accept();
            });
    });
    input->setFocus();
    dialog->open();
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
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFixedHeight(table->horizontalHeader()->sizeHint().height() +
                          ui::RuledTable::kRowHeight + 2);
    content->addWidget(table);
    content->addSpacing(20);

    auto* print = new QPushButton(ui::materialIcon(QStringLiteral("print"), QColor(0xFF1A1A1A)),
                                  QStringLiteral("Print"), column);
    print->setObjectName(QStringLiteral("printButton"));
    print->setAccessibleName(QStringLiteral("Print"));
    print->setMinimumHeight(36);
    print->setStyleSheet(QStringLiteral(
        "QPushButton { background: #90CAF9; color: #1A1A1A; border-radius: 18px; padding: 0 18px; }"
        " QPushButton:focus { border: 2px solid white; }"));
    content->addWidget(print, 0, Qt::AlignLeft);
    content->addStretch(1);
    connect(print, &QPushButton::clicked, dialog,
            [this, dialog, scheduleRow] { m_print(dialog, scheduleRow); });
    print->setFocus();
    dialog->open();
}

}  // namespace korvane::screens
