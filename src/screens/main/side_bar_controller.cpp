#include "screens/main/side_bar_controller.h"

#include "screens/main/side_bar_entries.h"

namespace korvane::mainscreen {

void SideBarController::selectIndex(int index) {
    if (index < 0 || index >= int(sideBarEntries().size())) return;
    m_selectedIndex = index;
    emit changed();
}

void SideBarController::toggleExtended() {
    m_extended = !m_extended;
    emit changed();
}

}  // namespace korvane::mainscreen
