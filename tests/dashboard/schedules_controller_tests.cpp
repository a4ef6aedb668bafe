#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "screens/dashboard/components/schedules_controller.h"
#include "store/firestore.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"

using namespace korvane;
using korvane::core::Row;
using korvane::screens::SchedulesController;
using korvane::testing::FakeBackend;

namespace {

const QString kMaintenance = QStringLiteral("maintenance");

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
        m_backend = std::make_shared<FakeBackend>();
        store::Firestore::installForTesting(m_backend);
    }
    void TearDown() override { store::Firestore::resetForTesting(); }

    // A controller whose first read has been started, as the screen does.
    std::unique_ptr<SchedulesController> started() {
        auto c = std::make_unique<SchedulesController>();
        c->build();
        return c;
    }
    static void settle(const SchedulesController& c) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.isLoading(); }));
        QCoreApplication::processEvents();
    }

    std::shared_ptr<FakeBackend> m_backend;
};

TEST_F(SchedulesControllerTest, ListsByTaskIdTextWithSixColumns) {
    m_backend->put(kMaintenance, schedule(QStringLiteral("9"), QStringLiteral("Daily")));
    auto noFrequency = schedule(QStringLiteral("10"), {});
    noFrequency.remove(QStringLiteral("maintenance_frequency"));
    m_backend->put(kMaintenance, noFrequency);
    auto noTaskId = schedule({}, QStringLiteral("Weekly"));
    noTaskId.remove(QStringLiteral("task_id"));
    m_backend->put(kMaintenance, noTaskId);
    m_backend->put(kMaintenance, schedule(QString(), QStringLiteral("Yearly")));

    auto c = started();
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
    EXPECT_EQ(c->visibleRows(), expected);
}

TEST_F(SchedulesControllerTest, EmptyCollectionShowsHeaderAlone) {
    auto c = started();
    settle(*c);
    EXPECT_EQ(c->visibleRows(), QList<Row>{SchedulesController::headerRow()});
}

struct SearchCase {
    const char* search;
    QStringList firstColumn;
};

class SchedulesSearchTest : public SchedulesControllerTest,
                            public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SchedulesSearchTest, FiltersHeaderAndRowsOnTheirSixTexts) {
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily"),
                                          QStringLiteral("replace conveyor belt")));
    m_backend->put(kMaintenance, schedule(QStringLiteral("B2"), QStringLiteral("Weekly")));
    auto c = started();
    settle(*c);

    c->setSearchText(QString::fromUtf8(GetParam().search));
    settle(*c);
    EXPECT_EQ(firstColumn(*c), GetParam().firstColumn);
}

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

TEST_F(SchedulesControllerTest, SearchFiltersShownRowsAtOnceAndReadsAgain) {
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily")));
    auto c = started();
    settle(*c);
    ASSERT_EQ(m_backend->callCount(FakeBackend::Op::OrderedRead), 1);

    m_backend->setHeld(true);
    m_backend->put(kMaintenance, schedule(QStringLiteral("A2"), QStringLiteral("Daily")));
    c->setSearchText(QStringLiteral("a"));
    // The rows of the last read, filtered by the new text, until the new read arrives.
    EXPECT_EQ(firstColumn(*c), (QStringList{QStringLiteral("Task ID"), QStringLiteral("A1")}));
    EXPECT_EQ(m_backend->callCount(FakeBackend::Op::OrderedRead), 2);

    m_backend->releaseAll();
    settle(*c);
    EXPECT_EQ(firstColumn(*c),
              (QStringList{QStringLiteral("Task ID"), QStringLiteral("A1"), QStringLiteral("A2")}));
}

TEST_F(SchedulesControllerTest, OlderReadCompletingLateIsDropped) {
    m_backend->setHeld(true);
    auto c = started();                     // read 1
    c->setSearchText(QStringLiteral("a"));  // read 2
    ASSERT_EQ(m_backend->pendingCount(), 2);

    m_backend->releaseAt(1);
    settle(*c);
    EXPECT_EQ(firstColumn(*c), QStringList{QStringLiteral("Task ID")});

    // Read 1 sees a schedule stored since; its late result must not show it.
    m_backend->put(kMaintenance, schedule(QStringLiteral("A9"), QStringLiteral("Daily")));
    QSignalSpy changed(c.get(), &SchedulesController::rowsChanged);
    m_backend->releaseAt(0);
    QTest::qWait(20);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(firstColumn(*c), QStringList{QStringLiteral("Task ID")});
}

TEST_F(SchedulesControllerTest, FailedReadShowsLoadingUntilNextSearchSucceeds) {
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily")));
    auto c = started();
    settle(*c);

    m_backend->setFailure(
        FakeBackend::Op::OrderedRead,
        store::StoreError{store::StatusCode::Unavailable, QStringLiteral("down")});
    c->setSearchText(QStringLiteral("a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->isLoading(); }));
    EXPECT_TRUE(c->visibleRows().isEmpty());

    m_backend->setFailure(FakeBackend::Op::OrderedRead, std::nullopt);
    c->setSearchText(QStringLiteral("a1"));
    settle(*c);
    EXPECT_EQ(firstColumn(*c), QStringList{QStringLiteral("A1")});
}

TEST(SchedulesControllerWithoutStore, StaysLoading) {
    store::Firestore::resetForTesting();
    SchedulesController c;
    c.build();
    QTest::qWait(20);
    EXPECT_TRUE(c.isLoading());
}

}  // namespace
