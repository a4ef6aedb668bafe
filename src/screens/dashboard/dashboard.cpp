#include "screens/dashboard/dashboard.h"

#include <QTabBar>
#include <QVBoxLayout>

#include "screens/dashboard/components/overview.h"
#include "screens/dashboard/components/schedules.h"

namespace korvane::screens {

namespace {
// QTabBar sizes tabs by their labels; the dashboard's two tabs share the
// whole width equally instead.
class EqualWidthTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

    QSize minimumSizeHint() const override { return {0, QTabBar::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QTabBar::sizeHint().height()}; }

protected:
    // A hidden tab bar does not tell its layout when the style sheet changes
    // its height; without this the underline is cut off.
    void showEvent(QShowEvent* event) override {
        QTabBar::showEvent(event);
        updateGeometry();
    }

    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        if (count() == 0) return size;
        const int share = width() / count();
        // The last tab takes the pixels the division leaves over.
        size.setWidth(index == count() - 1 ? width() - share * (count() - 1) : share);
        return size;
    }
};

const QString kTopBarStyle = QStringLiteral(
    "#dashboardTopBar { background: #2A2D3E; }"
    "QTabBar { background: transparent; }"
    "QTabBar::tab { font-size: 14px; padding: 0px 16px; min-height: 44px;"
    "  color: rgba(255, 255, 255, 179); background: transparent; border: none;"
    "  border-bottom: 2px solid transparent; }"
    "QTabBar::tab:selected { color: #FFFFFF; border-bottom: 2px solid #FFFFFF; }"
    "QTabBar::tab:focus { background: rgba(255, 255, 255, 20); }");
}  // namespace

DashboardScreen::DashboardScreen(QWidget* parent)
    : QWidget(parent), m_tabs(new EqualWidthTabBar), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("dashboardScreen"));

    auto* topBar = new QWidget(this);
    topBar->setObjectName(QStringLiteral("dashboardTopBar"));
    topBar->setAttribute(Qt::WA_StyledBackground);
    topBar->setStyleSheet(kTopBarStyle);
    auto* topLayout = new QVBoxLayout(topBar);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);

    m_tabs->setParent(topBar);
    m_tabs->setObjectName(QStringLiteral("dashboardTabs"));
    m_tabs->setAccessibleName(QStringLiteral("Dashboard"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(true);
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideRight);
    m_tabs->setFocusPolicy(Qt::StrongFocus);
    m_tabs->addTab(QStringLiteral("Overview"));
    m_tabs->addTab(QStringLiteral("Maintenance Schedules"));
    topLayout->addWidget(m_tabs);

    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(topBar);

    m_tabs->setCurrentIndex(OverviewTab);
    showPage(OverviewTab);
    connect(m_tabs, &QTabBar::currentChanged, this, &DashboardScreen::showPage);
}

int DashboardScreen::currentTab() const { return m_tabs->currentIndex(); }

void DashboardScreen::setCurrentTab(int tab) { m_tabs->setCurrentIndex(tab); }

void DashboardScreen::showPage(int tab) {
    // A tab's page is built afresh on every visit: the schedules tab starts
    // again with an empty search and a new read.
    if (m_page) {
        m_layout->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    if (tab == SchedulesTab)
        m_page = new SchedulesScreen(this);
    else
        m_page = new OverViewScreen(this);
    m_layout->addWidget(m_page, 1);
    m_page->show();
}

}  // namespace korvane::screens
