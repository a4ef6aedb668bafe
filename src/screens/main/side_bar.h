#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QVBoxLayout;

namespace korvane::mainscreen {

class SideBarController;
class SideBarItem;
class SideBarToggle;

// The navigation bar: logo header with the signed-in person's name, the
// entries that person may open, "Sign out", a divider and the
// collapse/extend toggle. Draws the shared controller's state; several copies
// (the fixed bar and the drawer's) may share one controller.
class SideBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal expansion READ expansion WRITE setExpansion)
public:
    static constexpr int kCollapsedWidth = 70;
    static constexpr int kExtendedWidth = 200;
    static constexpr int kAnimationMs = 300;

    explicit SideBar(SideBarController* controller, QWidget* parent = nullptr);

    SideBarController* controller() const { return m_controller; }
    // 0 collapsed .. 1 extended; drives the width, icon positions and label fade.
    qreal expansion() const { return m_expansion; }
    void setExpansion(qreal expansion);
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // On a short bar the logo and name go first, then the room between the
    // entries, so that the entries show without scrolling.
    void fitHeight();
    void showControllerState();
    void onToggleClicked();

    SideBarController* m_controller;
    QPropertyAnimation* m_animation;
    QList<SideBarItem*> m_items;
    SideBarItem* m_signOut;
    QLabel* m_waiting;  // "2 changes waiting", hidden while none wait
    SideBarToggle* m_toggle;
    QWidget* m_header;
    QWidget* m_name;
    QVBoxLayout* m_entries;
    qreal m_expansion = 1.0;
    bool m_shownExtended = true;
};

}  // namespace korvane::mainscreen
