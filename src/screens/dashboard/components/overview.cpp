/*
 * Builds the whole tab in the constructor: a coloured panel with a title and four figure lines,
 * above a body that takes the remaining height. The text lines come from textLine(), which gives
 * each label an object name and its own style. Nothing is updated afterwards, and the widgets are
 * freed through their Qt parents.
 */
#include "screens/dashboard/components/overview.h"

#include <QLabel>
#include <QVBoxLayout>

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

OverViewScreen::OverViewScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("overViewScreen"));

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("overviewPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the blue on the panel itself; a rule without a selector would also
    // pass to its child widgets.
    panel->setStyleSheet(QStringLiteral("#overviewPanel { background: #2196F3; }"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(16, 16, 16, 16);
    // With no spacing between items, the gap below the title comes only from addSpacing().
    panelLayout->setSpacing(0);
    const QColor white = QColor::fromRgba(0xFFFFFFFF);
    panelLayout->addWidget(
        textLine(QStringLiteral("overviewTitle"), QStringLiteral("Overview"), 24, white, panel));
    panelLayout->addSpacing(16);
    const struct {
        const char* objectName;
        QString text;
    } figures[] = {
        {"totalWorkOrders", QStringLiteral("Total Work Orders: 10")},
        {"openWorkOrders", QStringLiteral("Open Work Orders: 5")},
        {"inventoryLevels", QStringLiteral("Inventory Levels: 500")},
        {"maintenanceSchedules", QStringLiteral("Maintenance Schedules: 3")},
    };
    for (const auto& f : figures)
        panelLayout->addWidget(
            textLine(QString::fromLatin1(f.objectName), f.text, 18, white, panel));

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("overviewBody"));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 16, 16, 16);
    bodyLayout->addWidget(textLine(QStringLiteral("additionalContent"),
                                   QStringLiteral("Additional Dashboard Content"), 24,
                                   ui::theme::kBody, body));
    // Takes up the spare height so that the text stays at the top.
    bodyLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    // Only the body has a stretch factor, so extra window height goes to it and not to the panel.
    layout->addWidget(body, 1);
}

}  // namespace korvane::screens
