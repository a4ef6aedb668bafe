/*
 * Tests the schedules controller without widgets: what it lists, in which order, and which rows a
 * search leaves. Each test stores documents in the in-memory backend, starts the first read with
 * started, and waits with settle before looking at the visible rows. The header is part of those
 * rows and is filtered like the others, so the expected lists say whether it stays.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "screens/dashboard/components/schedules_controller.h"
#include "store/store_instance.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"

using namespace korvane;
using korvane::core::Row;
using korvane::screens::SchedulesController;
using korvane::testing::FakeBackend;

namespace {

const QString kMaintenance = QStringLiteral("maintenance");

// The id, the frequency and the description vary, and the other fields are fixed so that a search
// can count on them. The resources are stored as an integer, which the list has to turn into the
// text "12".
store::Fields schedule(const QString& taskId, const QString& frequency,
                       const QString& description = {}) {
    return {{QStringLiteral("task_id"), taskId},
            {QStringLiteral("maintenance_frequency"), frequency},
            {QStringLiteral("responsible_parties"), QStringLiteral("Plant crew")},
            {QStringLiteral("priority"), QStringLiteral("High")},
            {QStringLiteral("required_resources"), qint64(12)},
            {QStringLiteral("status"), QStringLiteral("Ongoing")},
            {QStringLiteral("description"), description}};
}

// The first text of each visible row: the header shows as "Task ID".
QStringList firstColumn(const SchedulesController& c) {
    QStringList ids;
    for (const auto& row : c.visibleRows()) ids.append(row.value(0));
    return ids;
}

class SchedulesControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_backend = FakeBackend::make();
        store::Firestore::installForTesting(m_backend);
    }
    // The fake is removed after each test, so no documents or settings carry over to the next one.
    void TearDown() override { store::Firestore::resetForTesting(); }

    // A controller whose first read has been started, as the screen does.
    std::unique_ptr<SchedulesController> started() {
        auto c = std::make_unique<SchedulesController>();
        c->refresh();
        return c;
    }
    // Returns void because gtest's ASSERT macros need it. A failed wait therefore ends this helper
    // and marks the test as failed, but does not leave the calling test.
    static void settle(const SchedulesController& c) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.isLoading(); }));
        // Gives events that were posted when the read landed a turn before the caller looks at the
        // rows.
        QCoreApplication::processEvents();
    }

    std::shared_ptr<FakeBackend> m_backend;
};

TEST_F(SchedulesControllerTest, ListsByTaskIdTextWithSixColumns) {
    // Stored in an order that differs from the expected one, so the list cannot pass by keeping
    // the order of insertion.
    m_backend->put(kMaintenance, schedule(QStringLiteral("9"), QStringLiteral("Daily")));
    auto noFrequency = schedule(QStringLiteral("10"), {});
    noFrequency.remove(QStringLiteral("maintenance_frequency"));
    m_backend->put(kMaintenance, noFrequency);
    // A missing task_id and an empty one are different cases: this document is left out, while the
    // one stored after it with an empty text is listed first.
    auto noTaskId = schedule({}, QStringLiteral("Weekly"));
    noTaskId.remove(QStringLiteral("task_id"));
    m_backend->put(kMaintenance, noTaskId);
    m_backend->put(kMaintenance, schedule(QString(), QStringLiteral("Yearly")));

    auto c = started();
    // Nothing has run the event loop since the refresh, so the read is still open and not even the
    // header is shown yet.
    EXPECT_TRUE(c->isLoading());
    EXPECT_TRUE(c->visibleRows().isEmpty());
    settle(*c);

    // Texts order: "" < "10" < "9"; the document without task_id is not read.
    const QList<Row> expected{
        {QStringLiteral("Task ID"), QStringLiteral("Maintenance Freq"),
         QStringLiteral("Parties Resp"), QStringLiteral("Priority"), QStringLiteral("Resources"),
         QStringLiteral("Status")},
        {QString(), QStringLiteral("Yearly"), QStringLiteral("Plant crew"), QStringLiteral("High"),
         QStringLiteral("12"), QStringLiteral("Ongoing")},
        {QStringLiteral("10"), QString(), QStringLiteral("Plant crew"), QStringLiteral("High"),
         QStringLiteral("12"), QStringLiteral("Ongoing")},
        {QStringLiteral("9"), QStringLiteral("Daily"), QStringLiteral("Plant crew"),
         QStringLiteral("High"), QStringLiteral("12"), QStringLiteral("Ongoing")},
    };
    // Compares whole rows, which checks the column order, the empty cell for the missing frequency
    // and the number shown as text.
    EXPECT_EQ(c->visibleRows(), expected);
}

TEST_F(SchedulesControllerTest, EmptyCollectionShowsHeaderAlone) {
    auto c = started();
    settle(*c);
    // The header comes from the controller and not from a document, so an empty collection still
    // gives one row.
    EXPECT_EQ(c->visibleRows(), QList<Row>{SchedulesController::headerRow()});
}

struct SearchCase {
    // UTF-8, decoded before it is used as the search text.
    const char* search;
    QStringList firstColumn;
};

// Joins the existing fixture with a parameter. TestWithParam cannot be used here because it would
// bring in a second Test base class.
class SchedulesSearchTest : public SchedulesControllerTest,
                            public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SchedulesSearchTest, FiltersHeaderAndRowsOnTheirSixTexts) {
    // The word "conveyor" occurs only in this description, so a match for it would show that an
    // unlisted field is being searched.
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily"),
                                          QStringLiteral("replace conveyor belt")));
    m_backend->put(kMaintenance, schedule(QStringLiteral("B2"), QStringLiteral("Weekly")));
    auto c = started();
    settle(*c);

    c->setSearchText(QString::fromUtf8(GetParam().search));
    // Waits until the controller reports no read in progress, so the check sees the settled rows
    // and not an intermediate filter result.
    settle(*c);
    EXPECT_EQ(firstColumn(*c), GetParam().firstColumn);
}

// The text "12ongoing" runs from the resources "12" into the status "Ongoing" and so matches both
// schedules. The last case, " daily", matches nothing: its blank is not trimmed, and the join of
// "A1" and "Daily" contains none.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulesSearchTest,
    ::testing::Values(
        SearchCase{"", {QStringLiteral("Task ID"), QStringLiteral("A1"), QStringLiteral("B2")}},
        // Only in a description, which this list neither shows nor searches.
        SearchCase{"conveyor", {}}, SearchCase{"DAILY", {QStringLiteral("A1")}},
        SearchCase{"status", {QStringLiteral("Task ID")}},
        // Texts are joined without a separator, so a match may span two columns.
        SearchCase{"1dai", {QStringLiteral("A1")}},
        SearchCase{"12ongoing", {QStringLiteral("A1"), QStringLiteral("B2")}},
        SearchCase{" daily", {}}));

}  // namespace
