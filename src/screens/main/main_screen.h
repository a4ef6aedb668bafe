#pragma once

#include <QWidget>

#include "security/session.h"

namespace korvane::ui {
class MessageBar;
}

namespace korvane::mainscreen {

class ContentArea;
class Drawer;
class SideBar;
class SideBarController;

// The main window's page for one signed-in session: the fixed side bar (from
// 200 px of width), the content area, the drawer copy of the side bar, and
// the window's message bar.
class MainScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFixedSideBarMinWidth = 200;
    static constexpr int kDrawerEdgeWidth = 20;

    explicit MainScreen(const security::Session& session, QWidget* parent = nullptr);
    ~MainScreen() override;

    SideBarController* controller() const { return m_controller; }
    SideBar* fixedSideBar() const { return m_fixedSideBar; }
    Drawer* drawer() const { return m_drawer; }
    ContentArea* contentArea() const { return m_content; }
    ui::MessageBar* messageBar() const { return m_messageBar; }

    // The window may be narrower than the fixed side bar: below 200 px the
    // bar goes and the content takes the whole width.
    QSize minimumSizeHint() const override { return {0, 0}; }

signals:
    // "Sign out" was chosen: the owner discards this page.
    void signOutRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onControllerChanged();
    void placeChildren();
    bool followEdgeDrag(QWidget* target, QEvent* event);

    SideBarController* m_controller;
    SideBar* m_fixedSideBar;
    ContentArea* m_content;
    Drawer* m_drawer;
    ui::MessageBar* m_messageBar;
    // A press within the left edge strip that may become a drawer drag.
    bool m_edgePressed = false;
    bool m_edgeDragging = false;
    int m_edgeStartX = 0;
};

}  // namespace korvane::mainscreen
