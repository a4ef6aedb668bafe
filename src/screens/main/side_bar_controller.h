#pragma once

#include <QList>
#include <QObject>

#include "security/session.h"

namespace korvane::mainscreen {

// Who may open a side-bar entry.
enum class EntryAccess { Everyone, Administrators };

// The side bar's state, shared by the fixed side bar, its drawer copy and the
// content area. Every operation notifies, also a selection of the entry that
// is already selected. The signed-in session decides which entries exist at
// all: an entry it may not open is neither shown nor selectable.
class SideBarController : public QObject {
    Q_OBJECT
public:
    // One access rule per entry, in side-bar order; the first entry the
    // session may open is selected.
    SideBarController(QList<EntryAccess> entries, security::Session session,
                      QObject* parent = nullptr);

    const security::Session& session() const { return m_session; }
    int entryCount() const { return int(m_entries.size()); }
    bool mayOpen(int index) const;
    // The entries this session sees, in side-bar order.
    QList<int> openEntries() const;

    int selectedIndex() const { return m_selectedIndex; }
    bool extended() const { return m_extended; }

    // Below this window width the bar collapses by itself, from it it extends.
    static constexpr int kAutoCollapseWidth = 900;

    // Ignored for an index out of range or not open to this session.
    void selectIndex(int index);
    // The person's choice: from then on the window's width no longer decides.
    void toggleExtended();
    // "2 changes waiting" while the outbox holds writes the store has not
    // taken yet, empty otherwise; `waitingChanged` tells when it changes.
    QString waitingText() const;

    // Collapsed below kAutoCollapseWidth of window width, extended from it,
    // unless the person toggled the bar since signing in.
    void followWindowWidth(int width);
    // The person asked to sign out; the main window goes.
    void signOut() { emit signOutRequested(); }

signals:
    void changed();
    void waitingChanged();
    void signOutRequested();

private:
    QList<EntryAccess> m_entries;
    security::Session m_session;
    int m_selectedIndex = 0;
    bool m_extended = true;
    bool m_toggledByPerson = false;
};

}  // namespace korvane::mainscreen
