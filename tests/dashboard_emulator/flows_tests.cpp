// A request moving through its statuses and a schedule marked done, with the
// overview's figures following, on both backends.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "emulator_backend.h"
#include "screens/dashboard/components/overview_controller.h"
#include "screens/maintenance/maintenance_controller.h"
#include "screens/maintenance/schedule_days_controller.h"
#include "screens/workorder/requests_controller.h"
#include "store/local/local_backend.h"
#include "store/store_instance.h"

namespace korvane::testing {
namespace {

using screens::OverviewController;
using store::Fields;
using store::Value;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new SharedEmulator);

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

template <typename T>
T waited(QFuture<T> future) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 60000));
    return future.result();
}

class Flows : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::string_view(GetParam()) == "Emulator") {
            store::Firestore::installForTesting(emulatorBackend(startedEmulator()));
        } else {
            auto local = store::openLocalBackend(m_dir.filePath(q("korvane.db")));
            ASSERT_TRUE(local) << local.error().text().toStdString();
            store::Firestore::installForTesting(*local);
        }
    }
    void TearDown() override { store::Firestore::resetForTesting(); }

    // Reads the figures again and waits until `ready` holds for them.
    static void refreshedUntil(OverviewController& overview, const std::function<bool()>& ready) {
        overview.refresh();
        EXPECT_TRUE(QTest::qWaitFor(ready, 60000));
    }

    QTemporaryDir m_dir;
};

TEST_P(Flows, ARequestMovesOpenInProgressDoneAndTheFiguresFollow) {
    screens::RequestsController requests;
    OverviewController overview;
    ASSERT_TRUE(waited(requests.add({{q("requestDdate"), Value(q("2027-01-04"))},
                                     {q("requestorName"), Value(q("Ana"))},
                                     {q("equipmentID"), Value(q("P-7"))},
                                     {q("status"), Value(q("Open"))}})));
    for (const char* status : {"In Progress", "Done"}) {
        SCOPED_TRACE(status);
        requests.refresh();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return requests.visibleRows().size() == 2 && !requests.isReading(); }, 60000));
        ASSERT_TRUE(waited(requests.updateStatus(requests.visibleRows()[1], q(status))));
        QList<screens::ChartBar> want;
        for (const char* label : {"Open", "In Progress", "Done"})
            want.append({q(label), std::string_view(label) == status ? 1 : 0});
        const QString open = std::string_view(status) == "Done" ? q("Open Work Orders: 0")
                                                                : q("Open Work Orders: 1");
        refreshedUntil(overview, [&] {
            return overview.workOrdersChart().bars == want &&
                   overview.lineText(OverviewController::OpenWorkOrders) == open;
        });
        EXPECT_EQ(overview.lineText(OverviewController::TotalWorkOrders),
                  q("Total Work Orders: 1"));
    }
}

TEST_P(Flows, MarkingAScheduleDoneMovesItsNextDueDayAndClearsItsMark) {
    screens::MaintenanceController schedules;
    screens::ScheduleDaysController due;
    OverviewController overview;
    const QDate today = QDate::currentDate();
    ASSERT_TRUE(waited(
        schedules.add({{q("task_id"), Value(q("M1"))},
                       {q("maintenance_frequency"), Value(q("Monthly"))},
                       {q("status"), Value(q("Started"))},
                       {q("last_done"), Value(today.addMonths(-2).toString(Qt::ISODate))}})));
    ASSERT_TRUE(waited(schedules.add({{q("task_id"), Value(q("W1"))},
                                      {q("maintenance_frequency"), Value(q("Weekly"))},
                                      {q("status"), Value(q("Started"))}})));
    due.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return due.dueOf(q("W1")).has_value(); }, 60000));
    EXPECT_EQ(due.markOf({q("W1")}), q("Never done"));
    EXPECT_TRUE(due.markOf({q("M1")}).value_or(QString()).startsWith(q("Overdue since ")));
    refreshedUntil(overview, [&] {
        return overview.lineText(OverviewController::OverdueSchedules) == q("Overdue Schedules: 2");
    });

    ASSERT_TRUE(waited(schedules.markDone(q("W1"), today)));
    due.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !due.markOf({q("W1")}).has_value(); }, 60000));
    EXPECT_EQ(due.dueOf(q("W1"))->nextDueText(), today.addDays(7).toString(Qt::ISODate));
    const auto oneOverdue = [&] {
        return overview.lineText(OverviewController::OverdueSchedules) == q("Overdue Schedules: 1");
    };
    // Firestore follows the schedules live: the figure moves without a new read.
    if (std::string_view(GetParam()) == "Emulator") {
        EXPECT_TRUE(QTest::qWaitFor(oneOverdue, 60000));
    }
    refreshedUntil(overview, oneOverdue);
    const auto stored = waited(schedules.findByKey(q("W1")));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1);
    EXPECT_EQ(stored->front().fields().size(), 4);  // last_done added, nothing else changed
}

INSTANTIATE_TEST_SUITE_P(Backends, Flows, ::testing::Values("Embedded", "Emulator"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace korvane::testing
