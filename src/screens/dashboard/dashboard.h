#pragma once

#include <QPointer>
#include <QWidget>

class QTabBar;
class QVBoxLayout;

namespace korvane::screens {

// The first screen after login: a top bar with the tabs "Overview" and
// "Maintenance Schedules" over the page of the selected tab. It always starts
// on "Overview"; the page of a tab is built afresh each time the tab is chosen.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    enum Tab { OverviewTab = 0, SchedulesTab = 1 };

    explicit DashboardScreen(QWidget* parent = nullptr);

    int currentTab() const;
    void setCurrentTab(int tab);
    QTabBar* tabBar() const { return m_tabs; }
    // The page under the tab bar: an OverViewScreen or a SchedulesScreen.
    QWidget* page() const { return m_page; }

private:
    void showPage(int tab);

    QTabBar* m_tabs;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_page;
};

}  // namespace korvane::screens
