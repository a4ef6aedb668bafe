/*
 * Runs the maintenance controller against the embedded store in a temporary directory, so that
 * added, updated and deleted schedules are judged by what a later read brings back. Two local
 * helpers spin the event loop, one until a write's future finishes and one until a refresh has
 * delivered its rows.
 */
#include <QSignalSpy>
#include <QTemporaryDir>

#include "maintenance_fixture.h"
#include "screens/maintenance/maintenance_controller.h"
#include "screens/maintenance/schedule_columns.h"
#include "store/local/local_backend.h"

using namespace korvane;
using screens::MaintenanceController;

namespace {

// One whole round against the embedded store: add, list, update and delete.
TEST(EmbeddedStoreFlow, AddListUpdateDeleteByTaskId) {
    // Declared before the backend, so the directory is removed after the backend variable that
    // uses a file in it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto backend = store::openLocalBackend(dir.filePath(QStringLiteral("korvane.db")));
    ASSERT_TRUE(backend) << backend.error().text().toStdString();
    store::Firestore::installForTesting(*backend);

    {
        // The inner block ends the controller's life before the store under it is reset.
        MaintenanceController c;
        auto finished = [](auto future) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }));
            return future;
        };
        // Until this refresh's read has landed: only the newest read lands,
        // so the rows are then those read after every change before it.
        auto listed = [&] {
            // The spy is connected before the refresh, or a quick signal could be missed.
            QSignalSpy landed(&c, &MaintenanceController::rowsChanged);
            c.refresh();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !landed.isEmpty(); }));
            return c.visibleRows();
        };
        EXPECT_EQ(listed(), QList<core::Row>{screens::scheduleHeaderRow()});

        // Weekly goes in first, so finding Daily in row 1 shows that the rows are ordered by
        // frequency text, not by insertion.
        for (const char* frequency : {"Weekly", "Daily"}) {
            screens::ScheduleForm form;
            form.taskId = QStringLiteral("A1");
            form.frequency = QString::fromUtf8(frequency);
            form.requiredResources = QStringLiteral("3");
            EXPECT_TRUE(finished(c.addSchedule(form)).result());
        }
        auto rows = listed();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[1].value(1), QStringLiteral("Daily"));
        EXPECT_EQ(rows[2].value(1), QStringLiteral("Weekly"));

        // Both schedules carry A1, so one call must change both rows; a negative number is kept as
        // typed.
        EXPECT_TRUE(finished(c.updateRequiredResources(QStringLiteral("A1"), QStringLiteral("-7")))
                        .result());
        rows = listed();
        EXPECT_EQ(rows[1].value(4), QStringLiteral("-7"));
        EXPECT_EQ(rows[2].value(4), QStringLiteral("-7"));

        finished(c.deleteSchedules(QStringLiteral("A1")));
        EXPECT_EQ(listed(), QList<core::Row>{screens::scheduleHeaderRow()});
    }
    store::Firestore::resetForTesting();
}

}  // namespace
