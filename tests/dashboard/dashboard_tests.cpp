#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <memory>

#include "screens/dashboard/components/overview.h"
#include "screens/dashboard/components/schedules.h"
#include "screens/dashboard/components/schedules_controller.h"
#include "screens/dashboard/dashboard.h"
#include "store/store_instance.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "ui/ruled_table.h"
#include "ui/search_field.h"

using namespace korvane;
using korvane::screens::DashboardScreen;
using korvane::screens::OverViewScreen;
using korvane::screens::SchedulesScreen;
using korvane::testing::FakeBackend;

namespace {

const QString kMaintenance = QStringLiteral("maintenance");

class DashboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_backend = FakeBackend::make();
        store::Firestore::installForTesting(m_backend);
    }
    // Takes the fake out again, so the next test does not read through this one's store.
    void TearDown() override { store::Firestore::resetForTesting(); }

    std::shared_ptr<FakeBackend> m_backend;
};

TEST_F(DashboardTest, StartsOnOverviewWithTwoEqualTabs) {
    DashboardScreen dashboard;
    dashboard.resize(801, 500);
    dashboard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dashboard));

    QTabBar* tabs = dashboard.tabBar();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Overview"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Maintenance Schedules"));
    EXPECT_LE(std::abs(tabs->tabRect(0).width() - tabs->tabRect(1).width()), 1);
    EXPECT_EQ(tabs->tabRect(0).width() + tabs->tabRect(1).width(), 801);
    // The bar is tall enough for the tabs and their selection underline.
    EXPECT_GE(tabs->height(), tabs->tabRect(0).height());

    EXPECT_EQ(dashboard.currentTab(), DashboardScreen::OverviewTab);
    EXPECT_NE(qobject_cast<OverViewScreen*>(dashboard.page()), nullptr);
}

TEST_F(DashboardTest, SchedulesTabListsAndDashboardComesBackOnOverview) {
    // Stored as 9 and then 10 but expected the other way round, because the ids are ordered as
    // texts and "10" sorts before "9".
    m_backend->put(kMaintenance, {{QStringLiteral("task_id"), QStringLiteral("9")}});
    m_backend->put(kMaintenance, {{QStringLiteral("task_id"), QStringLiteral("10")}});
    {
        DashboardScreen dashboard;
        dashboard.show();
        // Clicks the tab itself instead of calling setCurrentTab, so the path from the mouse to
        // the page is covered as well.
        QTest::mouseClick(dashboard.tabBar(), Qt::LeftButton, {},
                          dashboard.tabBar()->tabRect(1).center());
        ASSERT_EQ(dashboard.currentTab(), DashboardScreen::SchedulesTab);
        auto* schedules = qobject_cast<SchedulesScreen*>(dashboard.page());
        ASSERT_NE(schedules, nullptr);
        auto* table = schedules->findChild<ui::RuledTable*>(QStringLiteral("schedulesTable"));
        // The table stays hidden until the read has landed, so its visibility marks the moment
        // when the rows can be counted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->isVisible(); }));
        // The header counts as a row of the model: one header and two schedules, with the first
        // schedule at row 1.
        EXPECT_EQ(table->model()->rowCount(), 3);
        EXPECT_EQ(table->model()->index(1, 0).data().toString(), QStringLiteral("10"));
    }
    // The main window builds the dashboard afresh when its entry is chosen again.
    DashboardScreen again;
    EXPECT_EQ(again.currentTab(), DashboardScreen::OverviewTab);
    EXPECT_NE(qobject_cast<OverViewScreen*>(again.page()), nullptr);
}

TEST_F(DashboardTest, SchedulesTabIsBuiltAfreshOnEveryVisit) {
    DashboardScreen dashboard;
    dashboard.show();
    dashboard.setCurrentTab(DashboardScreen::SchedulesTab);
    auto* first = qobject_cast<SchedulesScreen*>(dashboard.page());
    ASSERT_NE(first, nullptr);
    // Leaves a search text behind in the first page, which the second page must not take over.
    QTest::keyClicks(first->findChild<ui::SearchField*>(QStringLiteral("schedulesSearch")),
                     QStringLiteral("pump"));

    dashboard.setCurrentTab(DashboardScreen::OverviewTab);
    dashboard.setCurrentTab(DashboardScreen::SchedulesTab);
    // The page is fetched again after the switch, because the pointer in first belongs to the page
    // that was left.
    auto* second = qobject_cast<SchedulesScreen*>(dashboard.page());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->controller()->searchText().isEmpty());
    EXPECT_TRUE(
        second->findChild<ui::SearchField*>(QStringLiteral("schedulesSearch"))->text().isEmpty());
    // Its own read lists the whole collection (and no read is left in flight).
    auto* table = second->findChild<ui::RuledTable*>(QStringLiteral("schedulesTable"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->isVisible(); }));
    // Had "pump" survived, it would have filtered out the header too and the count would be 0.
    EXPECT_EQ(table->model()->rowCount(), 1);  // the header row
}

TEST_F(DashboardTest, SchedulesScreenShowsLoadingThenFilteredReadOnlyTable) {
    m_backend->put(kMaintenance, {{QStringLiteral("task_id"), QStringLiteral("A1")},
                                  {QStringLiteral("status"), QStringLiteral("Ongoing")}});
    m_backend->holdListens(true);
    SchedulesScreen screen;
    screen.show();
    auto* loading = screen.findChild<QLabel*>(QStringLiteral("schedulesLoading"));
    auto* table = screen.findChild<ui::RuledTable*>(QStringLiteral("schedulesTable"));
    auto* search = screen.findChild<ui::SearchField*>(QStringLiteral("schedulesSearch"));
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(loading->text(), QStringLiteral("Loading..."));
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Search"));

    m_backend->releaseListens();
    m_backend->holdListens(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->isVisible(); }));
    EXPECT_FALSE(loading->isVisible());
    // Six text columns, no buttons.
    EXPECT_EQ(table->model()->columnCount(), 6);
    EXPECT_TRUE(table->rowModel()->actions().isEmpty());
    EXPECT_EQ(table->model()->rowCount(), 2);

    QTest::keyClicks(search, QStringLiteral("ongo"));
    // Filtered at once from the rows held; typing reads nothing.
    EXPECT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), QStringLiteral("A1"));
    EXPECT_EQ(m_backend->callCount(FakeBackend::Op::Listen), 1);
    EXPECT_EQ(m_backend->callCount(FakeBackend::Op::OrderedRead), 0);

    // A broken link keeps the rows, under a line that says so.
    auto* line = screen.findChild<QLabel*>(QStringLiteral("schedulesConnection"));
    m_backend->setListenStatus(
        {store::ListenStatus::State::Retrying,
         store::StoreError{store::StatusCode::Unavailable, QStringLiteral("down")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->isVisible(); }));
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Not connected to the document store: ")));
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_TRUE(table->isVisible());
    m_backend->setListenStatus({store::ListenStatus::State::Connected, std::nullopt});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !line->isVisible(); }));
}

TEST_F(DashboardTest, LeavingTheSchedulesTabDuringAReadIsSafe) {
    m_backend->put(kMaintenance, {{QStringLiteral("task_id"), QStringLiteral("A1")}});
    m_backend->holdListens(true);
    DashboardScreen dashboard;
    dashboard.show();
    m_backend->releaseAll();  // the overview's figures
    dashboard.setCurrentTab(DashboardScreen::SchedulesTab);
    QPointer<QWidget> left = dashboard.page();
    // The list's query alone, once the overview (which follows when the
    // schedules are due) is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_backend->listenerCount() == 1; }));
    dashboard.setCurrentTab(DashboardScreen::OverviewTab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return left.isNull(); }));
    // The list's query went with its page; the new overview's follows.
    EXPECT_EQ(m_backend->listenerCount(), 1);

    // The set comes after its page is gone: the overview stays as it is.
    m_backend->releaseListens();
    m_backend->holdListens(false);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(dashboard.currentTab(), DashboardScreen::OverviewTab);
    EXPECT_NE(qobject_cast<OverViewScreen*>(dashboard.page()), nullptr);

    // The next visit reads again and lists what is stored.
    dashboard.setCurrentTab(DashboardScreen::SchedulesTab);
    auto* schedules = qobject_cast<SchedulesScreen*>(dashboard.page());
    ASSERT_NE(schedules, nullptr);
    EXPECT_TRUE(schedules->findChild<QLabel*>(QStringLiteral("schedulesLoading"))->isVisible());
    m_backend->releaseAll();
    auto* table = schedules->findChild<ui::RuledTable*>(QStringLiteral("schedulesTable"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->isVisible(); }));
    ASSERT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(table->model()->index(1, 0).data().toString(), QStringLiteral("A1"));
}

}  // namespace
