#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include "screens/dashboard/components/schedules_controller.h"
#include "screens/maintenance/maintenance_controller.h"
#include "store/firestore.h"
#include "store/local/local_backend.h"
#include "support/qt_printers.h"

using namespace korvane;
using screens::MaintenanceController;
using screens::SchedulesController;

namespace {

template <typename Future>
Future finished(Future future) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }));
    return future;
}

// The first text of each visible row once the newest read has been applied.
QStringList taskIdsAfterRead(SchedulesController& c, const QString& search) {
    // Once for the search text, once more when the read it started lands.
    QSignalSpy changed(&c, &SchedulesController::rowsChanged);
    c.setSearchText(search);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 2 && !c.isLoading(); }));
    QStringList ids;
    for (const auto& row : c.visibleRows()) ids.append(row.value(0));
    return ids;
}

// The same documents as the maintenance screen, by the embedded store's own
// order of texts and its handling of missing keys.
TEST(SchedulesOnEmbeddedStore, ListsByTaskIdAndShowsOtherScreensAddsAtTheNextRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto backend = store::openLocalBackend(dir.filePath(QStringLiteral("korvane.db")));
    ASSERT_TRUE(backend) << backend.error().text().toStdString();
    store::Firestore::installForTesting(*backend);
    {
        const QString maintenance = QStringLiteral("maintenance");
        const QString taskId = QStringLiteral("task_id");
        const QString frequency = QStringLiteral("maintenance_frequency");
        for (const auto& fields : {
                 store::Fields{{taskId, QStringLiteral("9")}, {frequency, QStringLiteral("Daily")}},
                 store::Fields{{taskId, QStringLiteral("10")}},
                 store::Fields{{frequency, QStringLiteral("Weekly")}},
             })
            ASSERT_TRUE(finished((*backend)->add(maintenance, fields)).result());

        SchedulesController schedules;
        schedules.build();
        EXPECT_EQ(
            taskIdsAfterRead(schedules, {}),
            (QStringList{QStringLiteral("Task ID"), QStringLiteral("10"), QStringLiteral("9")}));

        MaintenanceController maintenanceScreen;
        screens::ScheduleForm form;
        form.taskId = QStringLiteral("1");
        ASSERT_TRUE(finished(maintenanceScreen.addSchedule(form)).result());
        EXPECT_EQ(taskIdsAfterRead(schedules, QStringLiteral("1")),
                  (QStringList{QStringLiteral("1"), QStringLiteral("10")}));
    }
    store::Firestore::resetForTesting();
}

}  // namespace
