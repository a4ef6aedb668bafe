#include "screens/main/side_bar_controller.h"

#include "store/outbox.h"

namespace korvane::mainscreen {

SideBarController::SideBarController(QList<EntryAccess> entries, security::Session session,
                                     QObject* parent)
    : QObject(parent), m_entries(std::move(entries)), m_session(std::move(session)) {
    m_selectedIndex = openEntries().value(0, 0);
    connect(&store::Outbox::instance(), &store::Outbox::waitingChanged, this,
            &SideBarController::waitingChanged);
}

QString SideBarController::waitingText() const {
    return store::waitingCountText(store::Outbox::instance().waitingCount());
}

bool SideBarController::mayOpen(int index) const {
    if (index < 0 || index >= m_entries.size()) return false;
    return m_session.isAdmin || m_entries[index] == EntryAccess::Everyone;
}

QList<int> SideBarController::openEntries() const {
    QList<int> open;
    for (int i = 0; i < m_entries.size(); ++i)
        if (mayOpen(i)) open.append(i);
    return open;
}

void SideBarController::selectIndex(int index) {
    if (!mayOpen(index)) return;
    m_selectedIndex = index;
    emit changed();
}

void SideBarController::toggleExtended() {
    m_toggledByPerson = true;
    m_extended = !m_extended;
    emit changed();
}

void SideBarController::followWindowWidth(int width) {
    const bool extended = width >= kAutoCollapseWidth;
    if (m_toggledByPerson || extended == m_extended) return;
    m_extended = extended;
    emit changed();
}

}  // namespace korvane::mainscreen
