#include "screens/main/main_screen.h"

#include <QApplication>
#include <QMouseEvent>

#include "screens/main/content_area.h"
#include "screens/main/drawer.h"
#include "screens/main/side_bar.h"
#include "screens/main/side_bar_controller.h"
#include "screens/main/side_bar_entries.h"
#include "store/outbox.h"
#include "store/store_notices.h"
#include "ui/message_bar.h"

namespace korvane::mainscreen {

namespace {
constexpr int kDragThreshold = 8;
}

MainScreen::MainScreen(const security::Session& session, QWidget* parent)
    : QWidget(parent), m_controller(new SideBarController(sideBarAccess(), session, this)) {
    setObjectName(QStringLiteral("mainScreen"));
    setAutoFillBackground(true);

    m_fixedSideBar = new SideBar(m_controller, this);
    m_fixedSideBar->setObjectName(QStringLiteral("fixedSideBar"));
    m_content = new ContentArea(m_controller, this);
    // Placed by placeChildren(), not by a layout: a layout squeezes the side
    // bar and the content together once the window is narrower than both
    // minimum widths, and then draws the content over the bar.
    m_drawer = new Drawer(m_controller, this);
    m_messageBar = new ui::MessageBar(this);

    connect(m_controller, &SideBarController::changed, this, &MainScreen::onControllerChanged);
    connect(m_controller, &SideBarController::signOutRequested, this,
            &MainScreen::signOutRequested);
    connect(m_messageBar, &ui::MessageBar::shown, this, &MainScreen::placeChildren);
    // Records a read had to skip are reported here, whichever screen read them.
    connect(&store::StoreNotices::instance(), &store::StoreNotices::problem, m_messageBar,
            [bar = m_messageBar](const QString& text) {
                bar->showMessage(text, ui::MessageBar::Kind::Failure);
            });
    // Writes that waited in the outbox say how they ended, whichever screen
    // sent them.
    connect(&store::Outbox::instance(), &store::Outbox::landed, m_messageBar,
            [bar = m_messageBar](const store::OutboxWrite& write) {
                bar->showMessage(write.storedText, ui::MessageBar::Kind::Info);
            });
    connect(&store::Outbox::instance(), &store::Outbox::failedForGood, m_messageBar,
            [bar = m_messageBar](const store::OutboxWrite&, const QString& text) {
                bar->showMessage(text, ui::MessageBar::Kind::Failure);
            });
    qApp->installEventFilter(this);  // drags from the left edge start on any child
}

MainScreen::~MainScreen() { qApp->removeEventFilter(this); }

void MainScreen::onControllerChanged() {
    m_drawer->close();
    m_content->showSelected();
}

void MainScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_controller->followWindowWidth(width());
    placeChildren();
}

void MainScreen::placeChildren() {
    const bool wide = width() >= kFixedSideBarMinWidth;
    m_fixedSideBar->setVisible(wide);
    // The content starts where the fixed bar ends, at every width and at
    // every step of the bar's animation.
    const int left = wide ? m_fixedSideBar->width() : 0;
    const int w = qMax(0, width() - left);
    if (wide) m_fixedSideBar->setGeometry(0, 0, m_fixedSideBar->width(), height());
    // The message bar spans the content's width at the window's bottom, and
    // while it shows the content ends above it, so it hides no control.
    const int barHeight = m_messageBar->hasHeightForWidth() ? m_messageBar->heightForWidth(w)
                                                            : m_messageBar->sizeHint().height();
    m_messageBar->setGeometry(left, height() - barHeight, w, barHeight);
    const int reserved = m_messageBar->isHidden() ? 0 : barHeight;
    m_content->setGeometry(left, 0, w, qMax(0, height() - reserved));
    m_drawer->setGeometry(rect());
}

bool MainScreen::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if ((watched == m_fixedSideBar && type == QEvent::Resize) ||
        (watched == m_messageBar && (type == QEvent::Hide || type == QEvent::Show)))
        placeChildren();
    if (auto* target = qobject_cast<QWidget*>(watched);
        target && (target == this || isAncestorOf(target)))
        if (followEdgeDrag(target, event)) return true;
    return QWidget::eventFilter(watched, event);
}

// A press within the left edge strip that then moves right pulls the drawer
// out with the pointer; a press that does not move stays an ordinary click.
bool MainScreen::followEdgeDrag(QWidget*, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const int x = mapFromGlobal(mouse->globalPosition().toPoint()).x();
    switch (type) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton && !m_drawer->isOpen() && x >= 0 &&
                x < kDrawerEdgeWidth) {
                m_edgePressed = true;
                m_edgeDragging = false;
                m_edgeStartX = x;
            }
            return false;
        case QEvent::MouseMove:
            if (!m_edgePressed) return false;
            if (!m_edgeDragging && x - m_edgeStartX < kDragThreshold) return false;
            m_edgeDragging = true;
            m_drawer->dragTo(x);
            return true;
        default:  // release
            if (!m_edgePressed) return false;
            m_edgePressed = false;
            if (!m_edgeDragging) return false;
            m_edgeDragging = false;
            m_drawer->settle();
            return true;
    }
}

}  // namespace korvane::mainscreen
