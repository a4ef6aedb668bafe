#include "screens/workorder/workorder_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/date_box.h"
#include "ui/form_dropdown.h"
#include "ui/form_field.h"
#include "ui/icons.h"
#include "ui/message_bar.h"
#include "ui/theme.h"

namespace korvane::screens {

using ui::MessageBar;

namespace {
// The colours are written as alpha, red, green, blue, so the leading FF makes them opaque.
const QColor kRequestorPanel = QColor::fromRgba(0xFF2E3A59);
const QColor kEquipmentPanel = QColor::fromRgba(0xFF2F4A45);
constexpr int kHeadingIcon = 28;

// The label is fixed to the icon's size, so the layout cannot stretch it and the heading beside it
// gets the remaining width.
QLabel* iconLabel(QWidget* parent, const QString& name, const QString& glyph, int size) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(ui::materialIcon(glyph, Qt::white, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}
}  // namespace

WorkOrderScreen::WorkOrderScreen(QWidget* parent)
    : QWidget(parent), m_controller(new WorkOrderController(this)) {
    setObjectName(QStringLiteral("workOrderScreen"));

    auto* titleBar = new QFrame(this);
    titleBar->setObjectName(QStringLiteral("workOrderTitleBar"));
    // Without this flag the frame would not paint the Window colour set in its palette below.
    titleBar->setAutoFillBackground(true);
    QPalette barPalette = titleBar->palette();
    barPalette.setColor(QPalette::Window, ui::theme::kCanvas);
    titleBar->setPalette(barPalette);
    auto* title = new QLabel(QStringLiteral("Work Order Request Form"), titleBar);
    title->setObjectName(QStringLiteral("workOrderTitle"));
    ui::theme::applyTextRole(title, ui::theme::TextRole::TitleLarge);
    auto* barLayout = new QHBoxLayout(titleBar);
    barLayout->setContentsMargins(16, 14, 16, 14);
    barLayout->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("workOrderScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The form takes the width of the viewport. This is needed because the horizontal scroll bar
    // is switched off and wider content could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildForm());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    layout->addWidget(scroll, 1);

    connect(m_controller, &WorkOrderController::messagesChanged, this,
            &WorkOrderScreen::showMessages);
    connect(m_controller, &WorkOrderController::formReset, this, &WorkOrderScreen::showResetForm);
    connect(m_controller, &WorkOrderController::outcome, this,
            [this](const QString& text, MessageBar::Kind kind) {
                // The bar is looked up for each outcome rather than stored. When none is found,
                // the message is dropped.
                if (auto* bar = MessageBar::of(this)) bar->showMessage(text, kind);
            });
}

QWidget* WorkOrderScreen::buildForm() {
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("workOrderForm"));

    // Created in reading order, which is also the Tab order.
    auto* name = buildField(WorkOrderField::Name);
    m_department =
        new ui::FormDropdown(QStringLiteral("departmentDropdown"), QStringLiteral("Department"));
    m_department->setLeadingIcon(QStringLiteral("engineering"));
    m_department->setItems(WorkOrderController::departments());
    m_department->setCurrentText(m_controller->department());
    connect(m_department, &ui::FormDropdown::currentTextChanged, m_controller,
            &WorkOrderController::setDepartment);
    m_requestorPanel =
        buildPanel(QStringLiteral("requestorPanel"), QStringLiteral("engineering"),
                   QStringLiteral("Requestor Information"), kRequestorPanel, name, m_department);

    auto* equipment = buildField(WorkOrderField::Equipment);
    auto* equipmentId = buildField(WorkOrderField::EquipmentId);
    m_equipmentPanel = buildPanel(QStringLiteral("equipmentPanel"), QStringLiteral("build"),
                                  QStringLiteral("Equipment Information"), kEquipmentPanel,
                                  equipment, equipmentId);

    auto* panels = new QHBoxLayout;
    panels->setSpacing(16);
    panels->addWidget(m_requestorPanel, 1);
    panels->addWidget(m_equipmentPanel, 1);

    auto* workType = buildField(WorkOrderField::WorkType);
    m_priority =
        new ui::FormDropdown(QStringLiteral("priorityDropdown"), QStringLiteral("Priority"));
    m_priority->setLeadingIcon(QStringLiteral("priority_high"));
    m_priority->setItems(WorkOrderController::priorities());
    m_priority->setCurrentText(m_controller->priority());
    connect(m_priority, &ui::FormDropdown::currentTextChanged, m_controller,
            &WorkOrderController::setPriority);
    auto* description = buildField(WorkOrderField::Description);
    auto* resources = buildField(WorkOrderField::Resources);

    m_requestDate =
        new ui::DateBox(QStringLiteral("requestDateBox"), QStringLiteral("Request Date: "), form);
    m_requestDate->setDate(m_controller->requestDate());
    connect(m_requestDate, &ui::DateBox::dateChanged, m_controller,
            &WorkOrderController::setRequestDate);
    connect(m_controller, &WorkOrderController::requestDateChanged, m_requestDate,
            &ui::DateBox::setDate);

    m_submit = new QPushButton(QStringLiteral("Submit"), form);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setAccessibleName(QStringLiteral("Submit"));
    m_submit->setMinimumHeight(40);
    m_submit->setMinimumWidth(140);
    connect(m_submit, &QPushButton::clicked, m_controller, &WorkOrderController::submit);
    // Busy while its request is under way: a second press does nothing.
    m_submit->setEnabled(!m_controller->isBusy());
    connect(m_controller, &WorkOrderController::busyChanged, m_submit,
            [submit = m_submit](bool busy) { submit->setEnabled(!busy); });

    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addLayout(panels);
    layout->addSpacing(8);
    for (QWidget* w : std::initializer_list<QWidget*>{workType, m_priority, description, resources})
        layout->addWidget(w);
    layout->addSpacing(8);
    layout->addWidget(m_requestDate);
    layout->addSpacing(8);
    layout->addWidget(m_submit, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return form;
}

// Puts a heading row above the two given widgets, which become children of the panel through its
// layout. The names of the icon and heading derive from the panel's: "requestorPanel" gives
// "requestorPanelIcon" and "requestorPanelHeading".
QFrame* WorkOrderScreen::buildPanel(const QString& name, const QString& glyph,
                                    const QString& heading, const QColor& background,
                                    QWidget* first, QWidget* second) {
    auto* panel = new QFrame;
    panel->setObjectName(name);
    panel->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one frame. A plain QFrame rule would also match the labels inside,
    // since QLabel derives from QFrame, and give them the background and rounded corners too. For
    // the requestor panel the colour is written as #2e3a59.
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 8px; }")
                             .arg(name, background.name()));

    auto* icon = iconLabel(panel, name + QStringLiteral("Icon"), glyph, kHeadingIcon);
    auto* title = new QLabel(heading, panel);
    title->setObjectName(name + QStringLiteral("Heading"));
    ui::theme::applyTextRole(title, ui::theme::TextRole::TitleMedium);
    title->setWordWrap(true);  // the panels share narrow windows side by side

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(icon);
    header->addWidget(title, 1);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addLayout(header);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addStretch(1);
    return panel;
}

// Creates the input from its table row, sends its edits to the controller and registers it in
// m_fields, through which messages and resets reach it. Build each field once: emplace() keeps the
// first entry, so a second input for the same field would get neither.
ui::FormField* WorkOrderScreen::buildField(WorkOrderField field) {
    const auto& info = WorkOrderController::info(field);
    auto* input = new ui::FormField(info.objectName, info.label);
    input->setLeadingIcon(info.glyph);
    input->setHint(info.hint);
    connect(input, &ui::FormField::textChanged, m_controller,
            [this, field](const QString& text) { m_controller->setText(field, text); });
    m_fields.emplace(field, input);
    return input;
}

// The height comes from the top-level window, not from this widget or the scrolled form.
// Multiplying before dividing keeps the integer result useful: a height of 805 gives 2415 / 10 =
// 241, whereas 3 / 10 on its own would be 0.
void WorkOrderScreen::fitPanels() {
    // Each panel is at least 30 % of the window's height; more when its
    // content (e.g. validation messages) needs it.
    const int height = window()->height() * 3 / 10;
    m_requestorPanel->setMinimumHeight(height);
    m_equipmentPanel->setMinimumHeight(height);
}

void WorkOrderScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitPanels();
}

// The height is taken again here because window() depends on where the screen sits at that moment,
// which may have changed since the last resize.
void WorkOrderScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitPanels();
}

// Fields without a message are given the empty text as well, which removes what an earlier Submit
// showed.
void WorkOrderScreen::showMessages() {
    for (const auto& [field, input] : m_fields) input->setMessage(m_controller->message(field));
}

// Runs after the controller has stored its defaults. Any change signal the inputs send in response
// therefore writes back the value already held. The date box is left alone because reset() keeps
// the request date.
void WorkOrderScreen::showResetForm() {
    for (const auto& [field, input] : m_fields) input->setText(m_controller->text(field));
    m_department->setCurrentText(m_controller->department());
    m_priority->setCurrentText(m_controller->priority());
}

}  // namespace korvane::screens
