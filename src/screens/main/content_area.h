#pragma once

#include <QPointer>
#include <QWidget>

namespace korvane::mainscreen {

class SideBarController;

// Shows the screen of the selected side-bar entry. A newly selected entry
// gets a fresh screen (the previous one is discarded with all it held);
// re-selecting the shown entry or collapsing/extending keeps the screen.
class ContentArea : public QWidget {
    Q_OBJECT
public:
    ContentArea(SideBarController* controller, QWidget* parent);

    QWidget* currentScreen() const { return m_screen; }
    int shownIndex() const { return m_shownIndex; }

    void showSelected();

private:
    SideBarController* m_controller;
    QPointer<QWidget> m_screen;
    int m_shownIndex = -1;
};

}  // namespace korvane::mainscreen
