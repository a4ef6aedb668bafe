#pragma once

#include <QWidget>

class QPropertyAnimation;

namespace korvane::mainscreen {

class SideBar;
class SideBarController;

// The slide-in copy of the side bar over the whole window, with a scrim
// behind it. The owner opens it by a drag from the window's left edge
// (dragTo / settle); a click on the scrim or Escape closes it.
class Drawer : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal openness READ openness WRITE setOpenness)
public:
    static constexpr int kSlideMs = 250;

    Drawer(SideBarController* controller, QWidget* parent);

    SideBar* sideBar() const { return m_sideBar; }
    bool isOpen() const { return m_open; }
    qreal openness() const { return m_openness; }
    void setOpenness(qreal openness);

    void open();
    void close();  // nothing happens when it is closed already
    // Follows a drag that has moved `distance` pixels to the right of where it began.
    void dragTo(int distance);
    // The drag ended: open when more than half of the bar is out, else close.
    void settle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void slideTo(qreal openness);
    void placeSideBar();

    SideBar* m_sideBar;
    QPropertyAnimation* m_slide;
    qreal m_openness = 0.0;
    bool m_open = false;
};

}  // namespace korvane::mainscreen
