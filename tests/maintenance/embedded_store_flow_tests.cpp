#include <QSignalSpy>
#include <QTemporaryDir>

#include "lists/listed_rows.h"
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

// The embedded store hands a list its first set as rows: newest first, each
// row finished before its search texts are made, as a change is.
TEST(EmbeddedStoreFlow, ANewestFirstListFinishesTheStoresRowsAndItsChanges) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto opened = store::openLocalBackend(dir.filePath(QStringLiteral("korvane.db")));
    ASSERT_TRUE(opened) << opened.error().text().toStdString();
    const auto backend = *opened;
    const QString c = QStringLiteral("c"), k = QStringLiteral("k"), s = QStringLiteral("s");
    const auto create = [&](const QString& id, store::Fields fields) {
        auto done = backend->create(c, id, fields);
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }));
        EXPECT_TRUE(done.result().has_value());
    };
    create(QStringLiteral("a"), {{k, QStringLiteral("1")}, {s, QStringLiteral("Done")}});
    create(QStringLiteral("b"), {{k, QStringLiteral("2")}});
    create(QStringLiteral("c"), {{k, QStringLiteral("3")}, {s, QStringLiteral("Open")}});
    {
        lists::ListedRows rows({QStringLiteral("K"), QStringLiteral("S")}, {k, s}, k);
        rows.setRowShape(true, [](core::Row& row) {
            if (row.value(1).isEmpty()) row[1] = QStringLiteral("Open");
        });
        rows.follow([&](store::ListenCallbacks callbacks) {
            return backend->listen(c, k, std::move(callbacks));
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows.state() == core::ListState::Rows; }));
        using Row = core::Row;
        EXPECT_EQ(rows.visibleRows(), (QList<Row>{{QStringLiteral("K"), QStringLiteral("S")},
                                                  {QStringLiteral("3"), QStringLiteral("Open")},
                                                  {QStringLiteral("2"), QStringLiteral("Open")},
                                                  {QStringLiteral("1"), QStringLiteral("Done")}}));
        rows.setSearchText(QStringLiteral("open"));
        EXPECT_EQ(rows.visibleCount(), 2);
        create(QStringLiteral("d"), {{k, QStringLiteral("0")}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows.visibleCount() == 3; }));
        EXPECT_EQ(rows.visibleRow(2), (Row{QStringLiteral("0"), QStringLiteral("Open")}));
    }
    backend->close();
}

}  // namespace
