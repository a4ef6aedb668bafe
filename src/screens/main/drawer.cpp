/*
 * Slides a second side bar in from the left edge and dims what lies behind it. One openness value
 * from 0 to 1 drives the bar's offset, the scrim's darkness and the drawer's visibility; a drag
 * sets it directly, while open() and close() animate it. m_open holds the state being aimed at, so
 * it changes when a slide starts, not when it ends.
 */
#include "screens/main/drawer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include "screens/main/side_bar.h"
#include "ui/theme.h"

namespace korvane::mainscreen {

Drawer::Drawer(SideBarController* controller, QWidget* parent)
    : QWidget(parent),
      m_sideBar(new SideBar(controller, this)),
      m_slide(new QPropertyAnimation(this, "openness", this)) {
    setObjectName(QStringLiteral("drawer"));
    setAccessibleName(QStringLiteral("Navigation drawer"));
    setFocusPolicy(Qt::StrongFocus);
    m_sideBar->setObjectName(QStringLiteral("drawerSideBar"));
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    m_sideBar->installEventFilter(this);
    setOpenness(0.0);
}

bool Drawer::eventFilter(QObject* watched, QEvent* event) {
    // The side bar changes its own width while it collapses or extends.
    if (watched == m_sideBar && event->type() == QEvent::Resize) placeSideBar();
    return QWidget::eventFilter(watched, event);
}

void Drawer::resizeEvent(QResizeEvent*) { placeSideBar(); }

void Drawer::placeSideBar() {
    const int w = m_sideBar->width();
    // A 200 px bar at openness 0.25 gets x = -200 + 50 = -150, so its right 50 px show.
    const QRect target(qRound(-w + m_openness * w), 0, w, height());
    // Setting the geometry can resize the bar, which calls this method again through
    // eventFilter(); the comparison ends that round.
    if (m_sideBar->geometry() != target) m_sideBar->setGeometry(target);
}

void Drawer::setOpenness(qreal openness) {
    m_openness = qBound(0.0, openness, 1.0);
    placeSideBar();
    setVisible(m_openness > 0.0);
    if (m_openness > 0.0) raise();
    update();
}

void Drawer::open() {
    m_open = true;
    slideTo(1.0);
    setFocus(Qt::OtherFocusReason);
}

void Drawer::close() {
    // A drag leaves m_open false while the bar is partly out, so openness is tested too; otherwise
    // settle() could not slide it back.
    if (!m_open && m_openness == 0.0) return;
    m_open = false;
    slideTo(0.0);
}

void Drawer::dragTo(int distance) {
    // A slide still running would overwrite the position set by the drag.
    m_slide->stop();
    const int w = qMax(1, m_sideBar->width());
    setOpenness(qreal(distance) / w);
}

void Drawer::settle() {
    if (m_openness > 0.5)
        open();
    else
        close();
}

void Drawer::slideTo(qreal openness) {
    m_slide->stop();
    m_slide->setStartValue(m_openness);
    m_slide->setEndValue(openness);
    m_slide->start();
}

void Drawer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, qRound(138 * m_openness)));
    // The bar's colour is translucent; on the drawer it lies on the scaffold
    // colour, as the fixed bar does, not on the content.
    p.fillRect(m_sideBar->geometry(), ui::theme::kScaffold);
}

void Drawer::mousePressEvent(QMouseEvent* event) {
    // Presses on the bar's own background bubble up here; only the scrim closes.
    if (!m_sideBar->geometry().contains(event->position().toPoint())) close();
}

void Drawer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace korvane::mainscreen
