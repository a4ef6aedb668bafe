#include "screens/main/content_area.h"

#include <QVBoxLayout>

#include "screens/main/screen_factory.h"
#include "screens/main/side_bar_controller.h"

namespace korvane::mainscreen {

ContentArea::ContentArea(SideBarController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("contentArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    showSelected();
}

void ContentArea::showSelected() {
    const int index = m_controller->selectedIndex();
    if (index == m_shownIndex && m_screen) return;
    // Deleted at once: its pending store continuations die with it instead of
    // reaching a screen that is no longer shown.
    delete m_screen.data();
    m_shownIndex = index;
    m_screen = createScreen(index, this);
    layout()->addWidget(m_screen);
    m_screen->show();
}

}  // namespace korvane::mainscreen
