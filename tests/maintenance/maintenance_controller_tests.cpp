#include <QSignalSpy>

#include "core/whole_number.h"
#include "maintenance_fixture.h"
#include "screens/maintenance/maintenance_controller.h"
#include "screens/maintenance/schedule_columns.h"

using namespace korvane;
using namespace korvane::testing;
using core::Row;
using screens::MaintenanceController;
using Kind = core::MessageKind;
using Op = FakeBackend::Op;

namespace {

const store::StoreError kUnavailable{store::StatusCode::PermissionDenied,
                                     QStringLiteral("link down")};

// The header counts as a row here, so the first text is its title and an empty collection gives
// one entry, not none.
QStringList firstColumn(const MaintenanceController& c) {
    QStringList ids;
    for (const auto& row : c.visibleRows()) ids.append(row.value(0));
    return ids;
}

class ControllerTest : public MaintenanceTest {
protected:
    // Returns with the first read possibly still running; call settle() when the rows matter. The
    // spy is connected before the refresh, so no message sent from then on is missed. Documents
    // meant for the first read must be put in the store beforehand.
    std::unique_ptr<MaintenanceController> started() {
        auto c = std::make_unique<MaintenanceController>();
        m_outcomes = std::make_unique<QSignalSpy>(c.get(), &MaintenanceController::outcome);
        c->refresh();
        return c;
    }
    // Returns void because ASSERT_TRUE needs it. A failure leaves this helper but does not stop
    // the test that called it.
    static void settle(const MaintenanceController& c) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.isLoading(); }));
    }
    // Waits by running the event loop, which lets completions queued to this thread arrive. It
    // hands back a value, so a future without one needs a continuation that supplies it.
    template <typename T>
    static T waitFor(QFuture<T> future) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }));
        return future.result();
    }
    // The last message, as text and kind.
    std::pair<QString, Kind> lastOutcome() const {
        // With no message yet the pair holds an empty text, so a comparison with a real message
        // fails cleanly instead of reading an empty list.
        if (m_outcomes->isEmpty()) return {};
        const auto& args = m_outcomes->last();
        return {args[0].toString(), args[1].value<Kind>()};
    }

    // Null until started() has run, and replaced by each further call, so it counts the messages
    // of the latest controller.
    std::unique_ptr<QSignalSpy> m_outcomes;
};

// The documents go in as W1, D1, H1 to show that the order comes from the frequency text: Daily,
// Hourly, Weekly, Yearly.
TEST_F(ControllerTest, ListsByFrequencyTextAfterTheHeaderAndSkipsDocumentsWithoutIt) {
    m_backend->put(kMaintenance, schedule(QStringLiteral("W1"), QStringLiteral("Weekly")));
    m_backend->put(kMaintenance, schedule(QStringLiteral("D1"), QStringLiteral("Daily"), -4));
    m_backend->put(kMaintenance, schedule(QStringLiteral("H1"), QStringLiteral("Hourly")));
    // The key is removed altogether, because an empty frequency would still be a value and would
    // not test a missing one.
    auto noFrequency = schedule(QStringLiteral("X1"), {});
    noFrequency.remove(QStringLiteral("maintenance_frequency"));
    m_backend->put(kMaintenance, noFrequency);
    auto sparse =
        store::Fields{{QStringLiteral("maintenance_frequency"), QStringLiteral("Yearly")}};
    m_backend->put(kMaintenance, sparse);

    auto c = started();
    // The read cannot have landed yet, as the event loop has not run since the refresh.
    EXPECT_TRUE(c->isLoading());
    settle(*c);

    const QList<Row> rows = c->visibleRows();
    // Five documents were put and X1 is skipped, which leaves four, plus the header.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], screens::scheduleHeaderRow());
    EXPECT_EQ(rows[1],
              (Row{QStringLiteral("D1"), QStringLiteral("Daily"), QStringLiteral("Plant crew"),
                   QStringLiteral("High"), QStringLiteral("-4"), QStringLiteral("Ongoing"),
                   QStringLiteral("Check the belts")}));
    EXPECT_EQ(firstColumn(*c),
              (QStringList{QStringLiteral("Task ID"), QStringLiteral("D1"), QStringLiteral("H1"),
                           QStringLiteral("W1"), QString()}));
    EXPECT_EQ(rows[4], (Row{{}, QStringLiteral("Yearly"), {}, {}, {}, {}, {}}));  // missing keys
}

TEST_F(ControllerTest, EmptyCollectionGivesTheHeaderAlone) {
    auto c = started();
    settle(*c);
    EXPECT_EQ(c->visibleRows(), QList<Row>{screens::scheduleHeaderRow()});
}

// One typed text and the number that adding must store for it.
struct ResourcesCase {
    const char* typed;
    std::optional<qint64> stored;  // nothing: refused
};

class AddResourcesTest : public ControllerTest,
                         public ::testing::WithParamInterface<ResourcesCase> {};

// A text that is no whole number is refused before anything is written, with
// the message the dialog shows under the input; it is never stored as 0.
TEST_P(AddResourcesTest, StoresTheWholeNumberTypedOrRefusesTheText) {
    const auto& p = GetParam();
    auto c = started();
    settle(*c);
    screens::ScheduleForm form;
    form.taskId = QStringLiteral("R1");
    form.requiredResources = QString::fromUtf8(p.typed);
    EXPECT_EQ(MaintenanceController::resourcesMessage(form.requiredResources),
              p.stored ? QString() : QStringLiteral("Enter a whole number"))
        << p.typed;
    EXPECT_EQ(waitFor(c->addSchedule(form)), p.stored.has_value()) << p.typed;
    const auto docs = stored(QStringLiteral("R1"));
    if (!p.stored) {
        EXPECT_TRUE(docs.isEmpty()) << p.typed;
        EXPECT_EQ(m_backend->callCount(Op::Add), 0) << p.typed;
        // A refusal sends no outcome, so the text under the input is its sole report.
        EXPECT_TRUE(m_outcomes->isEmpty()) << p.typed;
        return;
    }
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].value(QStringLiteral("required_resources")), store::Value(*p.stored))
        << p.typed;
}

// Blanks around digits are dropped, and an empty text counts as 0, yet a single blank is refused.
// Hexadecimal is read, so 0x10 gives 16, while 1e3 is refused although its value is whole.
// 9223372036854775808 is one more than a qint64 can hold and is refused rather than wrapped or
// clamped.
INSTANTIATE_TEST_SUITE_P(Cases, AddResourcesTest,
                         ::testing::Values(ResourcesCase{"12", 12}, ResourcesCase{"", 0},
                                           ResourcesCase{" 7 ", 7}, ResourcesCase{"-3", -3},
                                           ResourcesCase{"0x10", 16},
                                           ResourcesCase{"abc", std::nullopt},
                                           ResourcesCase{"3.5", std::nullopt},
                                           ResourcesCase{"Grease gun, 2 filters", std::nullopt},
                                           ResourcesCase{"1e3", std::nullopt},
                                           ResourcesCase{"9223372036854775808", std::nullopt},
                                           ResourcesCase{" ", std::nullopt}));

TEST_F(ControllerTest, AddStoresTheSevenKeysAsTypedAndShowsThemWithoutARead) {
    auto c = started();
    settle(*c);
    const int reads = m_backend->callCount(Op::OrderedRead);

    screens::ScheduleForm form;  // choices at their defaults
    form.taskId = QStringLiteral(" T 1 ");
    form.responsibleParties = QStringLiteral("Crew B");
    form.description = QStringLiteral("  Oil the press ");
    EXPECT_TRUE(waitFor(c->addSchedule(form)));
    EXPECT_EQ(
        lastOutcome(),
        std::make_pair(QStringLiteral("Maintenance Schedule added successfully"), Kind::Info));

    const auto docs = stored(QStringLiteral(" T 1 "));
    ASSERT_EQ(docs.size(), 1);
    const store::Fields expected{
        {QStringLiteral("task_id"), QStringLiteral(" T 1 ")},
        {QStringLiteral("maintenance_frequency"), QStringLiteral("Daily")},
        {QStringLiteral("responsible_parties"), QStringLiteral("Crew B")},
        {QStringLiteral("priority"), QStringLiteral("Medium")},
        {QStringLiteral("required_resources"), qint64(0)},
        {QStringLiteral("status"), QStringLiteral("In Review")},
        {QStringLiteral("description"), QStringLiteral("  Oil the press ")}};
    EXPECT_TRUE(docs[0] == expected);

    ASSERT_TRUE(QTest::qWaitFor([&] { return c->visibleRows().size() == 2; }));
    EXPECT_EQ(c->visibleRows().at(1).value(0), QStringLiteral(" T 1 "));
    drain();
    EXPECT_EQ(m_backend->callCount(Op::OrderedRead), reads);
    EXPECT_EQ(m_backend->callCount(Op::Listen), 1);
}

TEST_F(ControllerTest, AFailedAddIsReportedInRedAndKeepsTheDialog) {
    auto c = started();
    // The add does not wait for the first read, which may still be running here.
    m_backend->setFailure(Op::Add, kUnavailable);
    EXPECT_FALSE(waitFor(c->addSchedule({})));
    EXPECT_EQ(lastOutcome(), std::make_pair(QStringLiteral("Failed to add Maintenance Schedule: ") +
                                                kUnavailable.text(),
                                            Kind::Failure));
}

// The third document differs from A1 only in letter case and must stay at 3, so the match on the
// task id is exact.
TEST_F(ControllerTest, UpdateWritesEveryScheduleWithThatTaskIdOnly) {
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily"), 1));
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Weekly"), 2));
    m_backend->put(kMaintenance, schedule(QStringLiteral("a1"), QStringLiteral("Daily"), 3));
    auto c = started();
    settle(*c);
    const int reads = m_backend->callCount(Op::OrderedRead);

    // No whole number, an empty text included: nothing is written and no
    // success is claimed; the dialog shows why under its input.
    for (const char* typed : {"lots", "2.5", ""}) {
        // Stricter than adding: an empty text means 0 for a new schedule but is refused here, so
        // an emptied input cannot overwrite a stored number.
        EXPECT_EQ(MaintenanceController::newResourcesMessage(QString::fromUtf8(typed)),
                  QStringLiteral("Enter a whole number"));
        EXPECT_FALSE(
            waitFor(c->updateRequiredResources(QStringLiteral("A1"), QString::fromUtf8(typed))))
            << typed;
    }
    EXPECT_TRUE(m_outcomes->isEmpty());
    // The look-up count is included: a refused text must stop the update before it even searches
    // for the task id.
    EXPECT_EQ(m_backend->callCount(Op::EqualityRead) + m_backend->callCount(Op::Update), 0);

    EXPECT_TRUE(waitFor(c->updateRequiredResources(QStringLiteral("A1"), QStringLiteral(" 40 "))));
    EXPECT_EQ(lastOutcome(),
              std::make_pair(
                  QStringLiteral("Maintenance Schedule Required Resources updated successfully"),
                  Kind::Info));
    for (const auto& doc : stored(QStringLiteral("A1"))) {
        EXPECT_EQ(doc.value(QStringLiteral("required_resources")), store::Value(qint64(40)));
        // The status still has the value it was created with, so the update changes one key and
        // leaves the rest of the document alone.
        EXPECT_EQ(doc.value(QStringLiteral("status")), store::Value(QStringLiteral("Ongoing")));
    }
    EXPECT_EQ(stored(QStringLiteral("a1"))[0].value(QStringLiteral("required_resources")),
              store::Value(qint64(3)));

    // A task id nobody has changes nothing and says so.
    EXPECT_FALSE(waitFor(c->updateRequiredResources(QStringLiteral("Z9"), QStringLiteral("0"))));
    EXPECT_EQ(lastOutcome(),
              std::make_pair(QStringLiteral("No Maintenance Schedule with Task ID \"Z9\" was "
                                            "found; nothing was changed"),
                             Kind::Failure));
    // The two writes are the two A1 documents set to 40. Neither the refused texts nor the unknown
    // Z9 added one, and no update caused the list to be read again.
    EXPECT_EQ(m_backend->callCount(Op::Update), 2);
    EXPECT_EQ(m_backend->callCount(Op::OrderedRead), reads);
}

TEST_F(ControllerTest, DeleteRemovesEveryScheduleWithThatTaskId) {
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily")));
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Weekly")));
    m_backend->put(kMaintenance, schedule(QStringLiteral("B2"), QStringLiteral("Daily")));
    auto c = started();
    waitFor(c->deleteSchedules(QStringLiteral("A1")));
    EXPECT_TRUE(stored(QStringLiteral("A1")).isEmpty());
    EXPECT_EQ(stored(QStringLiteral("B2")).size(), 1);
    EXPECT_EQ(
        lastOutcome(),
        std::make_pair(QStringLiteral("Maintenance Schedule deleted successfully"), Kind::Info));
}

// One way for a write flow to fail: the store operation that breaks and the message that must
// follow.
struct FailureCase {
    const char* name;
    Op failing;
    bool remove;  // the delete flow, else the update flow
    // The fixed start of the message; the store error's own text is appended to it.
    const char* leadIn;
};

class WriteFailureTest : public ControllerTest,
                         public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WriteFailureTest, IsReportedInRedWithTheStoreError) {
    const auto& p = GetParam();
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily")));
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Weekly")));
    auto c = started();
    m_backend->setFailure(p.failing, kUnavailable);
    if (p.remove) {
        waitFor(c->deleteSchedules(QStringLiteral("A1")));
    } else {
        EXPECT_FALSE(waitFor(c->updateRequiredResources(QStringLiteral("A1"), QStringLiteral("5"))))
            << p.name;  // the dialog stays open
    }
    ASSERT_EQ(m_outcomes->size(), 1) << p.name;
    EXPECT_EQ(lastOutcome(),
              std::make_pair(QString::fromUtf8(p.leadIn) + kUnavailable.text(), Kind::Failure))
        << p.name;
}

// Either flow first looks up the documents by task id and then writes, so each is broken at both
// steps. The lead-in is the same for both steps, and the user learns which action failed, not
// which step.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFailureTest,
    ::testing::Values(FailureCase{"update write", Op::Update, false,
                                  "Failed to update Maintenance Schedule Required Resources: "},
                      FailureCase{"update look-up", Op::EqualityRead, false,
                                  "Failed to update Maintenance Schedule Required Resources: "},
                      FailureCase{"delete write", Op::Remove, true,
                                  "Failed to delete Maintenance Schedule: "},
                      FailureCase{"delete look-up", Op::EqualityRead, true,
                                  "Failed to delete Maintenance Schedule: "}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "update
        // look-up" becomes "update_look_up".
        QString n = QString::fromUtf8(info.param.name);
        return n.replace(QLatin1Char(' '), QLatin1Char('_'))
            .replace(QLatin1Char('-'), QLatin1Char('_'))
            .toStdString();
    });

TEST(ResourcesOfRow, ReadsTheFifthTextOrZero) {
    // The header's fifth text is a column title and no number, so it falls back to 0 like an empty
    // text does.
    EXPECT_EQ(screens::resourcesOfRow(screens::scheduleHeaderRow()), 0);
    EXPECT_EQ(screens::resourcesOfRow({{}, {}, {}, {}, QStringLiteral("-8"), {}, {}}), -8);
    EXPECT_EQ(screens::resourcesOfRow({{}, {}, {}, {}, QString(), {}, {}}), 0);
}

}  // namespace
