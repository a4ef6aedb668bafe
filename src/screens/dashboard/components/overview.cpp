#include "screens/dashboard/components/overview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "screens/dashboard/components/bar_chart.h"
#include "screens/dashboard/components/overview_controller.h"
#include "ui/theme.h"

namespace korvane::screens {

namespace {
// The colour is written with its alpha, so white at size 24 becomes "font-size: 24px; color:
// #ffffffff". The transparent background lets the panel's colour show behind the text.
QLabel* textLine(const QString& objectName, const QString& text, int pixelSize, const QColor& color,
                 QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("font-size: %1px; color: %2; background: transparent;")
                             .arg(pixelSize)
                             .arg(color.name(QColor::HexArgb)));
    return label;
}
}  // namespace

OverViewScreen::OverViewScreen(QWidget* parent)
    : QWidget(parent), m_controller(new OverviewController(this)) {
    setObjectName(QStringLiteral("overViewScreen"));

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("overviewPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#overviewPanel { background: #2196F3; }"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(16, 16, 16, 16);
    panelLayout->setSpacing(0);
    const QColor white = QColor::fromRgba(0xFFFFFFFF);
    panelLayout->addWidget(
        textLine(QStringLiteral("overviewTitle"), QStringLiteral("Overview"), 24, white, panel));
    panelLayout->addSpacing(16);
    const char* const names[OverviewController::kFigureCount] = {
        "totalWorkOrders", "openWorkOrders", "inventoryLevels", "maintenanceSchedules",
        "overdueSchedules"};
    for (int f = 0; f < OverviewController::kFigureCount; ++f) {
        m_lines.append(textLine(QString::fromLatin1(names[f]),
                                m_controller->lineText(OverviewController::Figure(f)), 18, white,
                                panel));
        panelLayout->addWidget(m_lines.back());
    }

    m_problems = new QLabel(this);
    m_problems->setObjectName(QStringLiteral("overviewProblems"));
    m_problems->setWordWrap(true);
    m_problems->setContentsMargins(16, 8, 16, 0);
    m_problems->setStyleSheet(
        QStringLiteral("color: %1;").arg(ui::theme::kError.name(QColor::HexArgb)));
    m_problems->hide();

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("overviewBody"));
    auto* bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(16, 16, 16, 16);
    bodyLayout->setSpacing(32);
    m_schedules = new BarChart(body);
    m_schedules->setObjectName(QStringLiteral("schedulesChart"));
    m_workOrders = new BarChart(body);
    m_workOrders->setObjectName(QStringLiteral("workOrdersChart"));
    bodyLayout->addWidget(m_schedules, 5);
    bodyLayout->addWidget(m_workOrders, 3);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(m_problems);
    layout->addWidget(body, 1);

    connect(m_controller, &OverviewController::changed, this, &OverViewScreen::showFigures);
    showFigures();
}

void OverViewScreen::showFigures() {
    for (int f = 0; f < m_lines.size(); ++f)
        m_lines[f]->setText(m_controller->lineText(OverviewController::Figure(f)));
    const QStringList problems = m_controller->problems();
    m_problems->setText(problems.join(QLatin1Char('\n')));
    m_problems->setVisible(!problems.isEmpty());
    m_schedules->setData(m_controller->schedulesChart());
    m_workOrders->setData(m_controller->workOrdersChart());
}

void OverViewScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_controller->setActive(true);
}

void OverViewScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_controller->setActive(false);
}

}  // namespace korvane::screens
