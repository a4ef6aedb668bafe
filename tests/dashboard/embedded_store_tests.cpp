#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "screens/dashboard/components/schedules_controller.h"
#include "screens/maintenance/maintenance_controller.h"
#include "store/local/local_backend.h"
#include "store/store_instance.h"
#include "support/qt_printers.h"

using namespace korvane;
using screens::MaintenanceController;
using screens::SchedulesController;

namespace {

template <typename Future>
Future finished(Future future) {
    // Waits by running the event loop, since a blocking wait would also stop whatever has to be
    // delivered on this thread. Copies of a future share one state, so waiting on this copy is
    // waiting for the caller's.
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }));
    return future;
}

QStringList taskIds(const SchedulesController& c) {
    QStringList ids;
    // Asking by value(0) gives an empty text for a row without cells instead of failing.
    for (const auto& row : c.visibleRows()) ids.append(row.value(0));
    return ids;
}

// Searches, then waits until the rows on display are `expected` (the search
// filters the rows held at once; a change from the store comes later).
::testing::AssertionResult listsAfterSearch(SchedulesController& c, const QString& search,
                                            const QStringList& expected) {
    c.setSearchText(search);
    // The rows are collected anew on each turn, so a passing state such as the old rows filtered
    // by the new text does not end the wait.
    if (QTest::qWaitFor([&] { return taskIds(c) == expected; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "listed " << taskIds(c).join(u'|').toStdString()
                                         << " instead of " << expected.join(u'|').toStdString();
}

// The same documents as the maintenance screen, by the embedded store's own
// order of texts and its handling of missing keys.
TEST(SchedulesOnEmbeddedStore, ListsByTaskIdAndShowsAnotherScreensAddAtOnce) {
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
        schedules.refresh();
        EXPECT_TRUE(listsAfterSearch(
            schedules, {}, {QStringLiteral("Task ID"), QStringLiteral("10"), QStringLiteral("9")}));

        MaintenanceController maintenanceScreen;
        screens::ScheduleForm form;
        form.taskId = QStringLiteral("1");
        ASSERT_TRUE(finished(maintenanceScreen.addSchedule(form)).result());
        // Without a search change or a refresh: the live query tells of it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return taskIds(schedules).size() == 4; }));
        EXPECT_TRUE(listsAfterSearch(schedules, QStringLiteral("1"),
                                     {QStringLiteral("1"), QStringLiteral("10")}));
    }
    store::Firestore::resetForTesting();
}

}  // namespace
