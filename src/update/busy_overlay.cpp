/*
 * Paints a turning arc and a translucent layer that carries it together with a progress text. The
 * spinner's timer advances an angle and requests a repaint, and the paint handler turns that angle
 * into the arc's start. The overlay stacks spinner and text between two equal stretches, which
 * keeps them centred vertically.
 */
#include "update/busy_overlay.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/theme.h"

namespace korvane::update {

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("busySpinner"));
    setFixedSize(sizeHint());
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 6 degrees every 16 ms make a full turn in 60 steps, a little under a second.
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

// The timer runs only while the spinner is shown, so a hidden overlay causes no repaints.
void BusySpinner::showEvent(QShowEvent*) { m_timer.start(); }
void BusySpinner::hideEvent(QHideEvent*) { m_timer.stop(); }

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ui::theme::kPrimary, 4);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The 4 px pen reaches 2 px to either side of its path, so the inset keeps the stroke inside
    // the widget. The start angle is negated to turn clockwise: at 90 the arc starts at the
    // bottom.
    const QRectF arc = QRectF(rect()).adjusted(4, 4, -4, -4);
    // Qt counts angles in sixteenths of a degree, counter-clockwise.
    painter.drawArc(arc, -m_angle * 16, 270 * 16);
}

BusyOverlay::BusyOverlay(QWidget* parent) : QWidget(parent), m_progress(new QLabel(this)) {
    setObjectName(QStringLiteral("busyOverlay"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(new BusySpinner(this), 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    m_progress->setObjectName(QStringLiteral("progressText"));
    QFont font = m_progress->font();
    font.setPixelSize(20);
    m_progress->setFont(font);
    m_progress->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void BusyOverlay::setProgressText(const QString& text) {
    m_progress->setText(text);
    m_progress->setAccessibleName(text);
}

QString BusyOverlay::progressText() const { return m_progress->text(); }

void BusyOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Black at about 30 % opacity. Children are painted after their parent, so the spinner and the
    // text are not dimmed.
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.3)));
}

}  // namespace korvane::update
