#include "screens/main/side_bar_controller.h"

namespace korvane::mainscreen {

void SideBarController::selectIndex(int index) {
    if (index < 0 || index >= m_entryCount) return;
    m_selectedIndex = index;
    emit changed();
}

void SideBarController::toggleExtended() {
    m_extended = !m_extended;
    emit changed();
}

}  // namespace korvane::mainscreen
