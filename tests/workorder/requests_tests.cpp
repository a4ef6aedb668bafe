#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "screens/workorder/requests_controller.h"
#include "screens/workorder/requests_screen.h"
#include "screens/workorder/workorder_screen.h"
#include "screens/workorder/workorder_tabs.h"
#include "store/store_instance.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "support/screen_window.h"

using namespace korvane;
using korvane::screens::RequestsController;
using korvane::screens::WorkOrderTabs;
using korvane::store::Fields;
using korvane::store::Value;
using korvane::testing::child;
using korvane::testing::FakeBackend;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

Fields request(const char* date, const char* name, const char* id, const char* status) {
    Fields f{{q("requestDdate"), Value(q(date))},
             {q("requestorName"), Value(q(name))},
             {q("requestorDepartment"), Value(q("Civil"))},
             {q("equipmentName"), Value(q("Pump"))},
             {q("equipmentID"), Value(q(id))},
             {q("workOrderType"), Value(q("Fix"))},
             {q("priority"), Value(q("High"))}};
    if (status) f.insert(q("status"), Value(q(status)));
    return f;
}

class RequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_backend = FakeBackend::make();
        store::Firestore::installForTesting(m_backend);
    }
    void TearDown() override { store::Firestore::resetForTesting(); }

    std::shared_ptr<FakeBackend> m_backend;
};

// Newest request date first; a request written before statuses existed
// reads "Open"; the status alone changes, in that request alone.
TEST_F(RequestsTest, ListsNewestFirstAndUpdatesTheStatusOfThatRequestOnly) {
    m_backend->put(q("workorder"), request("2027-01-02", "Ana", "P-7", nullptr));
    m_backend->put(q("workorder"), request("2027-01-04", "Ben", "P-7", "Done"));
    m_backend->put(q("workorder"), request("2026-12-30", "Cy", "P-9", "In Progress"));
    korvane::testing::ScreenWindow window;
    auto* tabs = window.hold(new WorkOrderTabs(&window));
    ASSERT_EQ(tabs->tabs()->count(), 2);
    EXPECT_EQ(tabs->tabs()->tabText(0), q("New Request"));
    EXPECT_EQ(tabs->tabs()->tabText(1), q("Requests"));
    tabs->tabs()->setCurrentIndex(WorkOrderTabs::RequestsTab);
    auto* controller = tabs->requests()->controller();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->visibleRows().size() == 4; }));
    const auto rows = controller->visibleRows();
    EXPECT_EQ(rows[0], RequestsController::headerRow());
    EXPECT_EQ(rows[1].mid(0, 2), (QStringList{q("2027-01-04"), q("Ben")}));
    EXPECT_EQ(rows[2].mid(0, 2), (QStringList{q("2027-01-02"), q("Ana")}));
    EXPECT_EQ(rows[2][7], q("Open"));
    EXPECT_EQ(rows[3][7], q("In Progress"));

    // Ana's row: same equipment ID as Ben's, which stays Done.
    korvane::testing::clickCell(tabs->requests()->table(), 2, 8);
    auto dialog = korvane::testing::shownDialog(tabs->requests(), "updateStatusDialog");
    ASSERT_TRUE(dialog);
    auto* status = child<QComboBox>(dialog, "statusChoice");
    EXPECT_EQ(status->currentText(), q("Open"));
    status->setCurrentText(q("In Progress"));
    QTest::mouseClick(child<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    EXPECT_EQ(window.bar()->text(), q("Work order status updated successfully"));
    for (const auto& d : m_backend->documents(q("workorder"))) {
        const QString name = d.fields.value(q("requestorName")).toString();
        const Fields before = request(name == q("Ana")   ? "2027-01-02"
                                      : name == q("Ben") ? "2027-01-04"
                                                         : "2026-12-30",
                                      qPrintable(name), name == q("Cy") ? "P-9" : "P-7",
                                      name == q("Ana")   ? "In Progress"
                                      : name == q("Ben") ? "Done"
                                                         : "In Progress");
        EXPECT_EQ(d.fields, before) << name.toStdString();
    }

    // The changed row kept its place; a request written elsewhere, older
    // than the newest and without a status, takes its place at once.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return controller->visibleRows()[2][7] == q("In Progress"); }));
    m_backend->put(q("workorder"), request("2027-01-03", "Dee", "P-8", nullptr));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->visibleRows().size() == 5; }));
    QStringList order;
    for (const auto& row : controller->visibleRows().mid(1)) order.append(row[1] + u'/' + row[7]);
    EXPECT_EQ(order, (QStringList{q("Ben/Done"), q("Dee/Open"), q("Ana/In Progress"),
                                  q("Cy/In Progress")}));

    // A request that is gone says so and changes nothing.
    const auto gone = controller->updateStatus(
        RequestsController::requestRow(request("2020-01-01", "Dee", "P-1", nullptr)), q("Done"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isFinished(); }));
    EXPECT_FALSE(gone.result());
    EXPECT_TRUE(window.bar()->text().startsWith(q("No work order with ID \"P-1\" was found")))
        << window.bar()->text().toStdString();
}

TEST_F(RequestsTest, ASubmittedRequestShowsInRequestsAtOnce) {
    korvane::testing::ScreenWindow window;
    auto* tabs = window.hold(new WorkOrderTabs(&window));
    auto* controller = tabs->requests()->controller();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->visibleRows().size() == 1; }));
    for (auto* edit : tabs->form()->findChildren<QLineEdit*>()) QTest::keyClicks(edit, q("x"));
    tabs->form()->controller()->submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->visibleRows().size() == 2; }));
    EXPECT_EQ(controller->visibleRows()[1][7], q("Open"));
    // Through the list's live query: nothing read or started anew.
    EXPECT_EQ(m_backend->callCount(FakeBackend::Op::Listen), 1);
    EXPECT_EQ(m_backend->callCount(FakeBackend::Op::OrderedRead), 0);
}

}  // namespace
