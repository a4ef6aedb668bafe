#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QTest>
#include <memory>

#include "screens/dashboard/components/bar_chart.h"
#include "screens/dashboard/components/overview.h"
#include "screens/dashboard/components/overview_controller.h"
#include "store/store_instance.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"

using namespace korvane;
using korvane::screens::ChartBar;
using korvane::screens::OverviewController;
using korvane::screens::OverViewScreen;
using korvane::testing::FakeBackend;

namespace {

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

class OverviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_backend = FakeBackend::make();
        store::Firestore::installForTesting(m_backend);
    }
    void TearDown() override {
        store::Firestore::resetForTesting();
        QLocale::setDefault(QLocale::c());
    }

    QStringList lines(const OverviewController& c) {
        QStringList out;
        for (int f = 0; f < OverviewController::kFigureCount; ++f)
            out << c.lineText(OverviewController::Figure(f));
        return out;
    }
    // Reads the figures anew and waits until every one has landed.
    void refreshed(OverviewController& c) {
        c.refresh();
        QTest::qWait(0);
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !lines(c).join(QString()).contains(s("…")); }));
    }
    void request(const char* status) {
        store::Fields f{{s("name"), Value(s("R"))}, {s("request_date"), Value(s("2027-01-04"))}};
        if (status) f.insert(s("status"), Value(s(status)));
        m_backend->put(s("workorder"), f);
    }
    using Value = store::Value;

    std::shared_ptr<FakeBackend> m_backend;
};

TEST_F(OverviewTest, FiguresAndChartsMatchTheStore) {
    for (int i = 0; i < 1200; ++i)
        request(i % 3 == 0 ? "Done" : i % 3 == 1 ? "In Progress" : nullptr);
    request("Open");
    m_backend->put(s("inventory"), {{s("quantity"), Value(qint64(2500))}});
    m_backend->put(s("inventory"), {{s("quantity"), Value(0.5)}});
    m_backend->put(s("inventory"), {{s("quantity"), Value(s("lots"))}});  // no number: skipped
    m_backend->put(s("inventory"), {{s("asset_id"), Value(s("A1"))}});
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString lastWeek = QDate::currentDate().addDays(-8).toString(Qt::ISODate);
    m_backend->put(s("maintenance"), {{s("task_id"), Value(s("T1"))},
                                      {s("maintenance_frequency"), Value(s("Daily"))},
                                      {s("status"), Value(s("Started"))},
                                      {s("last_done"), Value(today)}});
    m_backend->put(s("maintenance"), {{s("task_id"), Value(s("T2"))},
                                      {s("maintenance_frequency"), Value(s("Weekly"))},
                                      {s("status"), Value(s("Started"))},
                                      {s("last_done"), Value(lastWeek)}});  // overdue
    m_backend->put(s("maintenance"), {{s("task_id"), Value(s("T3"))},
                                      {s("maintenance_frequency"), Value(s("Monthly"))},
                                      {s("status"), Value(s("Ongoing"))}});  // never done
    m_backend->put(s("maintenance"), {{s("task_id"), Value(s("T4"))},
                                      {s("maintenance_frequency"), Value(s("Yearly"))},
                                      {s("status"), Value(s("Paused"))},
                                      {s("last_done"), Value(today)}});

    OverviewController c;
    EXPECT_EQ(lines(c), (QStringList{s("Total Work Orders: …"), s("Open Work Orders: …"),
                                     s("Inventory Levels: …"), s("Maintenance Schedules: …"),
                                     s("Overdue Schedules: …")}));
    EXPECT_FALSE(c.schedulesChart().ready);
    refreshed(c);
    EXPECT_EQ(lines(c), (QStringList{s("Total Work Orders: 1,201"), s("Open Work Orders: 801"),
                                     s("Inventory Levels: 2,500.5"), s("Maintenance Schedules: 4"),
                                     s("Overdue Schedules: 2")}));
    EXPECT_TRUE(c.problems().isEmpty());
    EXPECT_EQ(c.workOrdersChart().bars,
              (QList<ChartBar>{{s("Open"), 401}, {s("In Progress"), 400}, {s("Done"), 400}}));
    EXPECT_EQ(c.schedulesChart().bars, (QList<ChartBar>{{s("Started"), 2},
                                                        {s("Stopped"), 0},
                                                        {s("Completed"), 0},
                                                        {s("Ongoing"), 1},
                                                        {s("In Review"), 0},
                                                        {s("Other"), 1}}));
}

TEST_F(OverviewTest, ARequestMovingToDoneMovesTheFigures) {
    const QString id = m_backend->put(s("workorder"), {{s("name"), Value(s("Pump"))}});
    OverviewController c;
    const auto step = [&](const char* status, const char* open, qint64 inProgress, qint64 done) {
        SCOPED_TRACE(status ? status : "no status");
        if (status) {
            QFuture<store::StoreResult<void>> w =
                m_backend->update(s("workorder"), id, {{s("status"), Value(s(status))}});
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.isFinished(); }));
        }
        refreshed(c);
        EXPECT_EQ(c.lineText(OverviewController::OpenWorkOrders), s(open));
        const auto bars = c.workOrdersChart().bars;
        ASSERT_EQ(bars.size(), 3);
        EXPECT_EQ(bars[1].count, inProgress);
        EXPECT_EQ(bars[2].count, done);
    };
    step(nullptr, "Open Work Orders: 1", 0, 0);
    step("In Progress", "Open Work Orders: 1", 1, 0);
    step("Done", "Open Work Orders: 0", 0, 1);
    EXPECT_EQ(c.lineText(OverviewController::TotalWorkOrders), s("Total Work Orders: 1"));
}

TEST_F(OverviewTest, AFailedFigureSaysWhyWhileTheOthersShow) {
    m_backend->put(s("workorder"), {{s("name"), Value(s("Pump"))}});
    m_backend->setAggregateFailure(
        s("inventory"), store::StoreError{store::StatusCode::Unavailable, s("connection refused")});
    OverViewScreen overview;
    overview.resize(800, 600);
    overview.show();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !overview.findChild<QLabel*>(s("overviewProblems"))->text().isEmpty() &&
               !overview.findChild<QLabel*>(s("totalWorkOrders"))->text().contains(s("…"));
    }));
    EXPECT_EQ(overview.findChild<QLabel*>(s("inventoryLevels"))->text(), s("Inventory Levels: —"));
    EXPECT_EQ(overview.findChild<QLabel*>(s("totalWorkOrders"))->text(), s("Total Work Orders: 1"));
    const QString problem = overview.findChild<QLabel*>(s("overviewProblems"))->text();
    EXPECT_TRUE(problem.startsWith(s("Inventory Levels could not be read: ")))
        << problem.toStdString();
    EXPECT_FALSE(problem.contains(s("connection refused")));  // the store's detail stays out
    EXPECT_FALSE(problem.contains(QLatin1Char('\n')));
}

// The overdue figure follows the schedules: while its query cannot reach the
// store before any set, it says why; when the store is back it shows.
TEST_F(OverviewTest, TheOverdueFigureSaysWhyUntilItsSetComes) {
    m_backend->put(s("maintenance"), {{s("task_id"), Value(s("A1"))},
                                      {s("maintenance_frequency"), Value(s("Daily"))}});
    m_backend->setListenStatus(
        {store::ListenStatus::State::Retrying,
         store::StoreError{store::StatusCode::Unavailable, s("connection refused")}});
    OverviewController c;
    c.setActive(true);
    const auto overdue = [&] { return c.lineText(OverviewController::OverdueSchedules); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return overdue() == s("Overdue Schedules: —"); }))
        << overdue().toStdString();
    ASSERT_FALSE(c.problems().isEmpty());
    EXPECT_TRUE(c.problems().join(QString()).contains(s("Overdue Schedules")));
    m_backend->setListenStatus({store::ListenStatus::State::Connected, std::nullopt});
    ASSERT_TRUE(QTest::qWaitFor([&] { return overdue() == s("Overdue Schedules: 1"); }))
        << overdue().toStdString();
    EXPECT_FALSE(c.problems().join(QString()).contains(s("Overdue Schedules")));
}

TEST_F(OverviewTest, ChartsDrawBarsWithAccessibleCountsAndSayWhenEmpty) {
    OverViewScreen overview;
    overview.resize(800, 600);
    overview.show();
    auto* schedules = overview.findChild<screens::BarChart*>(s("schedulesChart"));
    auto* workOrders = overview.findChild<screens::BarChart*>(s("workOrdersChart"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return workOrders->data().ready && schedules->data().ready; }));
    for (auto* chart : {schedules, workOrders}) {
        EXPECT_EQ(chart->findChild<QLabel*>(s("chartNote"))->text(), s("No records yet"));
        EXPECT_TRUE(chart->findChildren<QWidget*>(s("chartBar")).isEmpty());
    }
    EXPECT_EQ(overview.findChild<QLabel*>(s("inventoryLevels"))->text(), s("Inventory Levels: 0"));

    // Shown again, the overview reads again.
    request("Done");
    request(nullptr);
    const int before = m_backend->aggregateCount();
    overview.hide();
    EXPECT_FALSE(overview.controller()->isActive());
    overview.show();
    EXPECT_TRUE(overview.controller()->isActive());
    EXPECT_GT(m_backend->aggregateCount(), before);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !workOrders->findChildren<QWidget*>(s("chartBar")).isEmpty(); }));
    QStringList names;
    for (const auto* bar : workOrders->findChildren<QWidget*>(s("chartBar")))
        names << bar->accessibleName();
    EXPECT_EQ(names, (QStringList{s("Open: 1"), s("In Progress: 0"), s("Done: 1")}));
    EXPECT_EQ(workOrders->accessibleName(), s("Work Orders by Status"));
}

}  // namespace
