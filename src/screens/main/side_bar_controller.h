#pragma once

#include <QObject>

namespace korvane::mainscreen {

// The side bar's state, shared by the fixed side bar, its drawer copy and the
// content area. Every operation notifies, also a selection of the entry that
// is already selected.
class SideBarController : public QObject {
    Q_OBJECT
public:
    // `entryCount` entries, the first selected.
    explicit SideBarController(int entryCount, QObject* parent = nullptr)
        : QObject(parent), m_entryCount(entryCount) {}

    int selectedIndex() const { return m_selectedIndex; }
    bool extended() const { return m_extended; }

    void selectIndex(int index);
    void toggleExtended();

signals:
    void changed();

private:
    int m_entryCount;
    int m_selectedIndex = 0;
    bool m_extended = true;
};

}  // namespace korvane::mainscreen
