#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/document_id.h"
#include "core/text_limit.h"
#include "lists/list_controller.h"
#include "store/outbox.h"
#include "store/store_instance.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "support/quiet_wait.h"
#include "support/screen_window.h"
#include "ui/list_frame.h"
#include "ui/message_bar.h"
#include "ui/modal_dialog.h"
#include "ui/ruled_table.h"

using namespace korvane;
using core::ListState;
using core::MessageKind;
using core::Row;
using korvane::testing::FakeBackend;
using lists::ListController;
using Op = FakeBackend::Op;

namespace {

const QString kParts = QStringLiteral("parts");
const QString kName = QStringLiteral("name");
const QString kKind = QStringLiteral("kind");
const QString kCount = QStringLiteral("count");
const store::StoreError kDown{store::StatusCode::PermissionDenied, QStringLiteral("link down")};

// The second entry, kKind, is the order key: a document without it is not listed. kName is the key
// that updates and removes match on, and "part" is the noun in messages such as "No part with Name
// ..." and "2 deleted parts ...".
lists::ListConfig partsConfig() {
    return {kParts,
            kKind,
            {kName, kKind, kCount},
            {QStringLiteral("Name"), QStringLiteral("Kind"), QStringLiteral("Count")},
            kName,
            QStringLiteral("part")};
}

// Success text and failure lead-in for add, update and remove, in that order. A lead-in ends in a
// colon and a space because the error text is appended to it directly.
lists::OutcomeTexts partsTexts() {
    return {QStringLiteral("added"),   QStringLiteral("add failed: "),
            QStringLiteral("updated"), QStringLiteral("update failed: "),
            QStringLiteral("removed"), QStringLiteral("remove failed: ")};
}

// The count is a qint64 so that it is stored as an integer; storedCounts() gives -1 for anything
// else.
store::Fields part(const QString& name, const QString& kind, qint64 count = 1) {
    return {{kName, name}, {kKind, kind}, {kCount, count}};
}

// The first cell of each visible row. The header counts as a row while it passes the search, so a
// list with one part gives {"Name", "belt"}.
QStringList names(const ListController& c) {
    QStringList first;
    for (const auto& row : c.visibleRows()) first.append(row.value(0));
    return first;
}

class ListControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_backend = FakeBackend::make();
        store::Firestore::installForTesting(m_backend);
        m_list = std::make_unique<ListController>(partsConfig(), partsTexts());
        m_outcomes = std::make_unique<QSignalSpy>(m_list.get(), &ListController::outcome);
    }
    // Goes in reverse order of SetUp: the spy before the controller it watches, and the controller
    // while its store is still installed. Resetting an empty pointer does nothing, so a test may
    // already have dropped either one.
    void TearDown() override {
        m_outcomes.reset();
        m_list.reset();
        store::Firestore::resetForTesting();
    }

    // Meant for the first read. The state stays Rows while a later read runs, so a second call
    // would return at once, before the newer rows are in.
    void readAndSettle() {
        m_list->refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->state() == ListState::Rows; }));
    }
    // Spins the event loop instead of blocking on the future, so that continuations and timers of
    // this thread can run and bring the result about.
    template <typename T>
    static T waitFor(QFuture<T> future) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }));
        return future.result();
    }
    // With no outcome yet this gives an empty text, so a comparison fails plainly instead of
    // indexing an empty list.
    std::pair<QString, MessageKind> lastOutcome() const {
        if (m_outcomes->isEmpty()) return {};
        return {m_outcomes->last()[0].toString(), m_outcomes->last()[1].value<MessageKind>()};
    }
    // Reads the backend and not the controller's rows, so it shows what is stored even when the
    // list has not read again. The name must match exactly, case included; -1 marks a count that
    // is missing or no integer.
    QList<qint64> storedCounts(const QString& name) const {
        QList<qint64> counts;
        for (const auto& d : m_backend->documents(kParts))
            if (d.fields.value(kName) == store::Value(name))
                counts.append(
                    d.fields.value(kCount).isInteger() ? d.fields.value(kCount).toInteger() : -1);
        return counts;
    }

    std::shared_ptr<FakeBackend> m_backend;
    // Held by pointer so that a test can destroy the controller in the middle of a call, which is
    // how leaving the screen is played out.
    std::unique_ptr<ListController> m_list;
    // Collects from SetUp on, so a test that counts outcomes for one step has to clear it first.
    std::unique_ptr<QSignalSpy> m_outcomes;
};

// "bolt" sorts before "wear" by kind, so the document without a name comes first although it was
// put in second. Its missing name and count show as empty cells, and the integer 1 shows as the
// text "1".
TEST_F(ListControllerTest, ListsByTheOrderKeyAfterTheHeaderWithMissingKeysEmpty) {
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear")));
    m_backend->put(kParts, {{kKind, QStringLiteral("bolt")}});
    m_backend->put(kParts, {{kName, QStringLiteral("no kind")}});  // never listed
    EXPECT_EQ(m_list->state(), ListState::Loading);
    readAndSettle();
    EXPECT_EQ(m_list->visibleRows(),
              (QList<Row>{partsConfig().header,
                          {QString(), QStringLiteral("bolt"), QString()},
                          {QStringLiteral("belt"), QStringLiteral("wear"), QStringLiteral("1")}}));
}

// Loading until the first set; a link that cannot be made before any rows
// gives Failed with its reason (no message), and the set that comes once it
// is made shows without a click.
TEST_F(ListControllerTest, MovesThroughItsThreeStates) {
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear")));
    m_backend->holdListens(true);
    m_list->refresh();
    EXPECT_EQ(m_list->state(), ListState::Loading);
    EXPECT_TRUE(m_list->visibleRows().isEmpty());
    m_backend->setListenStatus({store::ListenStatus::State::Retrying, kDown});
    m_backend->releaseListens();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->state() == ListState::Failed; }));
    EXPECT_TRUE(m_list->isLoading());
    EXPECT_EQ(m_list->readFailure(), kDown.text());
    EXPECT_EQ(m_list->failureText(), kDown.text() + QStringLiteral("\nTrying again…"));
    EXPECT_TRUE(m_list->connectionNotice().isEmpty());  // no rows to keep

    m_backend->setListenStatus({store::ListenStatus::State::Connected, std::nullopt});
    m_backend->releaseListens();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->state() == ListState::Rows; }));
    EXPECT_TRUE(m_list->readFailure().isEmpty());
    EXPECT_EQ(names(*m_list), (QStringList{QStringLiteral("Name"), QStringLiteral("belt")}));
    m_backend->holdListens(false);

    // A link that fails for good waits for Refresh.
    auto failing = std::make_unique<ListController>(partsConfig(), partsTexts());
    m_backend->setListenStatus({store::ListenStatus::State::Failed, kDown});
    failing->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failing->state() == ListState::Failed; }));
    EXPECT_EQ(failing->failureText(), kDown.text() + QStringLiteral("\nRefresh to try again."));
    EXPECT_TRUE(m_outcomes->isEmpty());
    m_backend->setListenStatus({store::ListenStatus::State::Connected, std::nullopt});
}

// Refresh drops the live query for a new one: the rows on display stay
// until its whole set lands, and a set of the dropped query never shows.
TEST_F(ListControllerTest, RefreshStartsANewQueryAndKeepsTheRowsUntilItsSetLands) {
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear")));
    readAndSettle();
    EXPECT_EQ(m_backend->callCount(Op::Listen), 1);
    m_backend->holdListens(true);
    m_list->refresh();
    m_backend->put(kParts, part(QStringLiteral("bolt"), QStringLiteral("wire")));
    m_list->refresh();
    EXPECT_EQ(m_backend->callCount(Op::Listen), 3);
    EXPECT_EQ(m_backend->listenerCount(), 1);
    EXPECT_TRUE(m_list->isReading());
    EXPECT_EQ(names(*m_list), (QStringList{QStringLiteral("Name"), QStringLiteral("belt")}));

    QSignalSpy changed(m_list.get(), &ListController::rowsChanged);
    m_backend->releaseListens();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_list->isReading(); }));
    EXPECT_EQ(changed.size(), 1);  // the newest set only
    EXPECT_EQ(names(*m_list), (QStringList{QStringLiteral("Name"), QStringLiteral("belt"),
                                           QStringLiteral("bolt")}));
    EXPECT_EQ(m_backend->callCount(Op::OrderedRead), 0);
    m_backend->holdListens(false);
}

// Leaving the screen while the set is on its way drops it without touching
// the screen, and lets go of the live query.
TEST_F(ListControllerTest, ALeftScreenIgnoresItsSetInFlight) {
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear")));
    m_backend->holdListens(true);
    m_list->refresh();
    m_list.reset();
    EXPECT_EQ(m_backend->listenerCount(), 0);
    m_backend->releaseListens();
    m_backend->put(kParts, part(QStringLiteral("bolt"), QStringLiteral("wear")));
    m_backend->releaseListens();
    m_backend->holdListens(false);
    EXPECT_FALSE(korvane::testing::happensWithin([&] { return false; }, 50));
}

TEST_F(ListControllerTest, SearchNarrowsTheShownRowsAtOnceAndReadsNothing) {
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear"), 12));
    m_backend->put(kParts, part(QStringLiteral("Bolt"), QStringLiteral("fixing")));
    readAndSettle();

    const QList<std::pair<QString, QStringList>> cases{
        {QStringLiteral("BOLT"), {QStringLiteral("Bolt")}},   // any case; header hidden
        {QStringLiteral("kindc"), {QStringLiteral("Name")}},  // across cells, header too
        {QStringLiteral("twear1"), {QStringLiteral("belt")}},
        {QStringLiteral(" "), {}},  // not trimmed
        {QString(), {QStringLiteral("Name"), QStringLiteral("Bolt"), QStringLiteral("belt")}},
    };
    for (const auto& [search, expected] : cases) {
        m_list->setSearchText(search);
        EXPECT_EQ(names(*m_list), expected) << search.toStdString();
    }
    EXPECT_EQ(m_list->searchText(), QString());
    EXPECT_FALSE(m_list->isReading());
    EXPECT_EQ(m_backend->callCount(Op::OrderedRead), 0);
    EXPECT_EQ(m_backend->callCount(Op::Listen), 1);
}

// This screen's own writes show as soon as the store has them, without a read.
TEST_F(ListControllerTest, AddUpdateRemoveAndUndoShowWithoutARead) {
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear")));
    readAndSettle();
    const auto shows = [&](const QList<Row>& rows) {
        return QTest::qWaitFor([&] { return m_list->visibleRows() == rows; });
    };
    const Row header = partsConfig().header;
    const Row belt{QStringLiteral("belt"), QStringLiteral("wear"), QStringLiteral("1")};
    const Row added{QStringLiteral(" new "), QStringLiteral("axle"), QStringLiteral("1")};

    EXPECT_TRUE(waitFor(m_list->add(part(QStringLiteral(" new "), QStringLiteral("axle")))));
    EXPECT_EQ(lastOutcome(), std::make_pair(QStringLiteral("added"), MessageKind::Info));
    EXPECT_TRUE(shows({header, added, belt}));
    EXPECT_TRUE(waitFor(m_list->update(QStringLiteral("belt"), {{kCount, qint64(5)}})));
    EXPECT_TRUE(shows(
        {header, added, {QStringLiteral("belt"), QStringLiteral("wear"), QStringLiteral("5")}}));
    EXPECT_TRUE(waitFor(m_list->remove(QStringLiteral("belt"))));
    EXPECT_TRUE(shows({header, added}));
    EXPECT_TRUE(waitFor(m_list->undoRemove()));
    EXPECT_TRUE(shows(
        {header, added, {QStringLiteral("belt"), QStringLiteral("wear"), QStringLiteral("5")}}));

    m_backend->setFailure(Op::Add, kDown);
    EXPECT_FALSE(waitFor(m_list->add(part(QStringLiteral("other"), QString()))));
    EXPECT_EQ(lastOutcome(),
              std::make_pair(QStringLiteral("add failed: ") + kDown.text(), MessageKind::Failure));
    EXPECT_EQ(m_list->visibleRows().size(), 3);
    EXPECT_EQ(m_backend->callCount(Op::OrderedRead), 0);
    EXPECT_EQ(m_backend->callCount(Op::Listen), 1);
}

// Another writer's adds, edits, moves and deletes show in order, told one
// row at a time as the rows shown are, whatever the search text: the rows
// mirrored from the row signals are always the rows shown, and those are
// what a fresh read would show.
// Both orders: ascending, and descending with each row finished by the
// list's own step (a count a part lacks reads "none").
class LiveOrderTest : public ListControllerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LiveOrderTest, ChangesMadeElsewhereShowInPlaceAndAreToldRowByRow) {
    const bool descending = GetParam();
    lists::ListConfig config = partsConfig();
    if (descending) {
        config.descending = true;
        config.adjustRow = [](Row& row) {
            if (row.value(2).isEmpty()) row[2] = QStringLiteral("none");
        };
    }
    m_outcomes.reset();
    m_list = std::make_unique<ListController>(config, partsTexts());
    m_outcomes = std::make_unique<QSignalSpy>(m_list.get(), &ListController::outcome);
    QList<Row> mirrored;
    QObject::connect(m_list.get(), &ListController::rowsChanged, m_list.get(),
                     [&] { mirrored = m_list->visibleRows(); });
    QObject::connect(m_list.get(), &ListController::rowInserted, m_list.get(),
                     [&](int at) { mirrored.insert(at, m_list->visibleRow(at)); });
    QObject::connect(m_list.get(), &ListController::rowRemoved, m_list.get(),
                     [&](int at) { mirrored.remove(at); });
    QObject::connect(m_list.get(), &ListController::rowUpdated, m_list.get(),
                     [&](int at) { mirrored[at] = m_list->visibleRow(at); });
    const auto expected = [&] {
        QList<store::DocumentData> listed;
        for (const auto& d : m_backend->documents(kParts))
            if (d.fields.contains(kKind)) listed.append(d);
        std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
            const auto c = store::compareValues(a.fields.value(kKind), b.fields.value(kKind));
            return c != 0 ? c < 0 : a.id < b.id;
        });
        // Newest first is the ascending order turned round, ties included.
        if (descending) std::reverse(listed.begin(), listed.end());
        QList<Row> rows{partsConfig().header};
        for (const auto& d : listed) {
            Row row;
            for (const auto& key : partsConfig().keys)
                row.append(d.fields.contains(key) ? d.fields.value(key).displayText() : QString());
            if (config.adjustRow) config.adjustRow(row);
            rows.append(row);
        }
        return core::filterRows(rows, m_list->searchText());
    };

    QStringList ids;
    for (int i = 0; i < 6; ++i)
        ids.append(m_backend->put(
            kParts, part(QStringLiteral("p%1").arg(i), QStringLiteral("k%1").arg(i % 3), i)));
    readAndSettle();
    ASSERT_EQ(mirrored, expected());
    QSignalSpy resets(m_list.get(), &ListController::rowsChanged);

    // A fixed walk through every kind of change, a search text on half of it.
    std::uint32_t seed = 7;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 60; ++step) {
        if (step == 30) {
            m_list->setSearchText(QStringLiteral("K1"));
            resets.clear();
        }
        const QString id = ids.at(next(ids.size()));
        switch (next(5)) {
            case 0:  // a new document
                ids.append(m_backend->put(kParts, part(QStringLiteral("n%1").arg(step),
                                                       QStringLiteral("k%1").arg(next(3)), step)));
                break;
            case 1: {  // another text, same place; every other time without a count
                auto fields = part(QStringLiteral("e%1").arg(step), QStringLiteral("k1"), step);
                if (step % 2) fields.remove(kCount);
                m_backend->putAt(kParts, id, fields);
                break;
            }
            case 2:  // another order key: it moves
                m_backend->putAt(kParts, id,
                                 part(QStringLiteral("m%1").arg(step),
                                      QStringLiteral("k%1").arg(next(4)), step));
                break;
            case 3:  // the order key goes: it leaves the list
                m_backend->putAt(kParts, id, {{kName, QStringLiteral("gone")}});
                break;
            case 4:
                m_backend->erase(kParts, id);
                break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->visibleRows() == expected(); }))
            << "step " << step << ": " << [&] {
                   std::string out;
                   for (const auto& d : m_backend->documents(kParts))
                       out += d.id.toStdString() + "=" +
                              d.fields.value(kName).displayText().toStdString() + "/" +
                              d.fields.value(kKind).displayText().toStdString() + " ";
                   for (const auto& r : m_list->visibleRows())
                       out += "|" + r.join(u',').toStdString();
                   return out;
               }();
        EXPECT_EQ(mirrored, m_list->visibleRows()) << "step " << step;
    }
    EXPECT_TRUE(resets.isEmpty());  // nothing was shown anew as a whole
    EXPECT_EQ(m_backend->callCount(Op::OrderedRead), 0);
    EXPECT_EQ(m_backend->callCount(Op::Listen), 1);
}

INSTANTIATE_TEST_SUITE_P(Orders, LiveOrderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Descending" : "Ascending"; });

// Edits of long texts soon leave most of the rows' block unused, and it is
// compacted on a worker while the edits go on: the rows shown, found by their
// documents and searched, stay what the documents say.
TEST_F(ListControllerTest, RowsStayTrueWhileTheirBlockIsCompacted) {
    QStringList ids;
    for (int i = 0; i < 8; ++i)
        ids.append(
            m_backend->put(kParts, part(QStringLiteral("p%1").arg(i), QStringLiteral("k"), i)));
    readAndSettle();
    QString last;
    for (int step = 0; step < 400; ++step) {
        last = QStringLiteral("edit %1 ").arg(step) + QString(600, u'x');
        m_backend->putAt(kParts, ids.at(step % ids.size()), part(last, QStringLiteral("k"), step));
        if (step % 40 == 0) QTest::qWait(5);  // a compaction may finish meanwhile
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return names(*m_list).contains(last); }));
    QStringList expected{QStringLiteral("Name")};
    QList<store::DocumentData> stored = m_backend->documents(kParts);
    std::sort(stored.begin(), stored.end(),
              [](const auto& a, const auto& b) { return a.id < b.id; });
    for (const auto& d : stored) expected.append(d.fields.value(kName).toString());
    EXPECT_EQ(names(*m_list), expected);
    m_list->setSearchText(QStringLiteral("EDIT 399"));
    EXPECT_EQ(names(*m_list), QStringList{last});
}

// After rows have shown, a broken link keeps them under the "Not connected"
// line; when the store is back the line goes and what changed meanwhile
// shows without a click.
TEST_F(ListControllerTest, ABrokenLinkKeepsTheRowsUnderTheNotConnectedLineAndCatchesUp) {
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear")));
    readAndSettle();
    QSignalSpy noticed(m_list.get(), &ListController::connectionChanged);
    const QDateTime before = QDateTime::currentDateTime();
    m_backend->setListenStatus({store::ListenStatus::State::Retrying, kDown});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_list->connectionNotice().isEmpty(); }));
    EXPECT_GE(m_list->currentAsOf(), before.addMSecs(-1));
    EXPECT_LE(m_list->currentAsOf(), QDateTime::currentDateTime());
    EXPECT_EQ(m_list->connectionNotice(),
              QStringLiteral("Not connected to the document store: %1. Showing the records as of "
                             "%2; trying again…")
                  .arg(kDown.text(),
                       QLocale().toString(m_list->currentAsOf().time(), QLocale::ShortFormat)));
    EXPECT_EQ(m_list->state(), ListState::Rows);
    EXPECT_EQ(names(*m_list), (QStringList{QStringLiteral("Name"), QStringLiteral("belt")}));

    // Meanwhile the store changes; the list cannot know.
    m_backend->put(kParts, part(QStringLiteral("bolt"), QStringLiteral("wear")));
    EXPECT_FALSE(korvane::testing::happensWithin([&] { return names(*m_list).size() > 2; }, 200));
    m_backend->setListenStatus({store::ListenStatus::State::Connected, std::nullopt});
    ASSERT_TRUE(QTest::qWaitFor([&] { return names(*m_list).size() == 3; }));
    EXPECT_TRUE(m_list->connectionNotice().isEmpty());
    EXPECT_GE(noticed.size(), 2);
    EXPECT_EQ(m_backend->callCount(Op::Listen), 1);
    EXPECT_TRUE(m_outcomes->isEmpty());
}

// The table is told of each row that comes, goes or changes, never reset,
// so its current row stays where the user left it and the keys act on it;
// the "Not connected" line comes and goes above it.
TEST_F(ListControllerTest, TheTableIsToldRowByRowAndKeepsItsCurrentRow) {
    korvane::testing::ScreenWindow window;
    auto* list = new ListController(partsConfig(), partsTexts(), &window);
    QStringList ids;
    for (const char* name : {"a", "c", "e"})
        ids.append(
            m_backend->put(kParts, part(QString::fromLatin1(name), QString::fromLatin1(name))));
    auto* frame = window.hold(
        new ui::ListFrame(list, kParts, {ui::RowAction::Delete, ui::RowAction::Edit}, &window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->state() == ListState::Rows; }));
    QStringList acted;
    frame->onRowAction(ui::RowAction::Delete,
                       [&](const QStringList& row) { acted.append(row.value(0)); });
    auto* table = frame->table();
    auto* model = table->rowModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model->rowCount(), 4);
    table->setFocus();
    table->setCurrentIndex(model->index(2, 1));  // "c"
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    const auto current = [&] { return model->rows().value(table->currentIndex().row()).value(0); };

    m_backend->put(kParts, part(QStringLiteral("b"), QStringLiteral("b")));  // above "c"
    ASSERT_TRUE(QTest::qWaitFor([&] { return inserted.size() == 1; }));
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(current(), QStringLiteral("c"));
    m_backend->putAt(kParts, ids[1], part(QStringLiteral("c"), QStringLiteral("c"), 9));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() == 1; }));
    EXPECT_EQ(model->rows().at(3),
              (Row{QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("9")}));
    m_backend->erase(kParts, ids[0]);  // "a", above
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed.size() == 1; }));
    EXPECT_EQ(current(), QStringLiteral("c"));
    EXPECT_EQ(table->currentIndex().column(), 1);
    EXPECT_TRUE(resets.isEmpty());
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(acted, QStringList{QStringLiteral("c")});

    auto* line = frame->findChild<QLabel*>(kParts + QStringLiteral("Connection"));
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->isVisible());
    m_backend->setListenStatus({store::ListenStatus::State::Retrying, kDown});
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->isVisible(); }));
    EXPECT_EQ(line->text(), list->connectionNotice());
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(frame->findChild<QStackedWidget*>(kParts + QStringLiteral("Body"))->currentWidget(),
              table);
    m_backend->setListenStatus({store::ListenStatus::State::Connected, std::nullopt});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !line->isVisible(); }));
    EXPECT_EQ(current(), QStringLiteral("c"));
    EXPECT_TRUE(resets.isEmpty());
}

// A text over the limit refuses the whole write before anything is sent;
// one at the limit is stored whole.
TEST_F(ListControllerTest, WritesRefuseATextOverTheLimitAndStoreOneAtItWhole) {
    // The limit itself is allowed. With 10000 characters atLimit passes, and over, with 10001, is
    // the shortest text that is refused.
    const QString atLimit(core::kTextLimit, u'k');
    const QString over = atLimit + u'k';
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear")));

    EXPECT_FALSE(waitFor(m_list->add(part(QStringLiteral("new"), over))));
    EXPECT_EQ(lastOutcome(), std::make_pair(QStringLiteral("add failed: a text is longer than "
                                                           "10000 characters"),
                                            MessageKind::Failure));
    EXPECT_FALSE(waitFor(m_list->update(QStringLiteral("belt"), {{kKind, over}})));
    EXPECT_EQ(lastOutcome().first,
              QStringLiteral("update failed: a text is longer than 10000 characters"));
    // The look-up is part of the sum because an update first reads the matching documents. The
    // length check has to come before that read, not just before the write.
    EXPECT_EQ(m_backend->callCount(Op::Add) + m_backend->callCount(Op::Update) +
                  m_backend->callCount(Op::EqualityRead),
              0);

    EXPECT_TRUE(waitFor(m_list->add(part(QStringLiteral("new"), atLimit))));
    EXPECT_TRUE(waitFor(m_list->update(QStringLiteral("belt"), {{kKind, atLimit}})));
    // Covers both documents, the one added and the one updated, and so both ways a text gets into
    // the store.
    for (const auto& d : m_backend->documents(kParts))
        EXPECT_EQ(d.fields.value(kKind), store::Value(atLimit));
}

// The store took the first Save but its answer never came in time. The Save
// is busy meanwhile (a second press sends nothing); the late answer puts the
// write into the outbox, which says so and closes the dialog, and its resend
// finds the document there: stored once, and its success text follows.
TEST_F(ListControllerTest, SaveAfterALostAnswerWaitsThenLandsOnce) {
    korvane::testing::ScreenWindow window;
    auto* list = new ListController(partsConfig(), partsTexts(), &window);
    auto* frame = window.hold(new ui::ListFrame(list, kParts, {}, &window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->state() == ListState::Rows; }));
    auto& outbox = store::Outbox::instance();
    outbox.setRetryDelays(std::chrono::milliseconds(5), std::chrono::milliseconds(20));
    QSignalSpy landed(&outbox, &store::Outbox::landed);
    const auto openAdd = [&](const QString& name) {
        auto* dialog = new ui::ModalDialog(QStringLiteral("Add"), frame);
        auto* save = dialog->addCancelAndSave();
        ui::ListFrame::connectAddSave(dialog, save, [list, name](const QString& formId) {
            return list->add(part(name, QStringLiteral("wear")), formId);
        });
        dialog->open();
        return std::pair(QPointer(dialog), save);
    };
    const auto closesOnceReleased = [&](const QPointer<ui::ModalDialog>& d) {
        return QTest::qWaitFor([&] {
            m_backend->releaseAll();
            return d.isNull();
        });
    };

    m_backend->setHeld(true);
    auto [dialog, save] = openAdd(QStringLiteral("belt"));
    save->click();
    save->click();  // busy: nothing more is sent
    EXPECT_FALSE(save->isEnabled());
    ASSERT_EQ(m_backend->pendingCount(), 1);
    const store::StoreError late{store::StatusCode::DeadlineExceeded, QStringLiteral("late")};
    m_backend->releaseAtFailing(0, late);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    EXPECT_EQ(window.bar()->text(), store::waitingText());
    EXPECT_EQ(window.bar()->kind(), MessageKind::Info);
    EXPECT_EQ(outbox.waitingCount(), 1);
    ASSERT_EQ(m_backend->documents(kParts).size(), 1);  // it landed all the same

    EXPECT_TRUE(QTest::qWaitFor([&] {
        m_backend->releaseAll();
        return outbox.waitingCount() == 0;
    }));
    ASSERT_EQ(landed.size(), 1);
    EXPECT_EQ(landed.first().first().value<store::OutboxWrite>().storedText,
              QStringLiteral("added"));
    EXPECT_EQ(storedCounts(QStringLiteral("belt")), QList<qint64>{1});
    EXPECT_EQ(m_backend->documents(kParts).size(), 1);

    // The next opening is a new document.
    auto [next, nextSave] = openAdd(QStringLiteral("belt"));
    nextSave->click();
    EXPECT_TRUE(closesOnceReleased(next));
    EXPECT_EQ(m_backend->documents(kParts).size(), 2);
}

// "belt" matches two documents and "Belt" none of them, so a look-up that ignored case or stopped
// at the first match would fail here.
TEST_F(ListControllerTest, UpdateAndRemoveActOnEveryExactMatchOnly) {
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear"), 1));
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("spare"), 2));
    m_backend->put(kParts, part(QStringLiteral("Belt"), QStringLiteral("wear"), 3));

    // updateWhere() and removeWhere() hand back the error, or nullopt on success. update() and
    // remove() give a bool and report through outcome().
    EXPECT_EQ(waitFor(m_list->updateWhere(QStringLiteral("belt"), {{kCount, qint64(7)}})),
              std::nullopt);
    EXPECT_EQ(storedCounts(QStringLiteral("belt")), (QList<qint64>{7, 7}));
    EXPECT_EQ(storedCounts(QStringLiteral("Belt")), QList<qint64>{3});
    for (const auto& d : m_backend->documents(kParts))  // other keys kept
        EXPECT_FALSE(d.fields.value(kKind).displayText().isEmpty());

    EXPECT_EQ(waitFor(m_list->removeWhere(QStringLiteral("belt"))), std::nullopt);
    EXPECT_TRUE(storedCounts(QStringLiteral("belt")).isEmpty());
    EXPECT_EQ(storedCounts(QStringLiteral("Belt")), QList<qint64>{3});
}

// A key nobody has (the record was deleted meanwhile, or never was) writes
// nothing and says so in red, never "updated" or "removed".
TEST_F(ListControllerTest, AKeyNobodyHasChangesNothingAndSaysSo) {
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear")));
    const QString gone = QStringLiteral("bolt \"M8\"");
    // "Name" is the column's header text, not the field key "name". The key is placed between the
    // quotes unchanged, so its own quotes are not escaped.
    const QString expected =
        QStringLiteral("No part with Name \"bolt \"M8\"\" was found; nothing was changed");
    const QList<std::pair<const char*, std::function<QFuture<bool>()>>> cases{
        {"update",
         [&] {
             return m_list->update(gone, {{kCount, qint64(0)}});
         }},
        {"update each",
         [&] {
             // updateEach() takes a function that delivers the fields through a future, here one
             // that is ready at once. The call counts below show that no write comes of it.
             return m_list->updateEach(gone, [] {
                 return QtFuture::makeReadyFuture<store::StoreResult<store::Fields>>(
                     store::Fields{{kCount, qint64(0)}});
             });
         }},
        {"remove", [&] { return m_list->remove(gone); }},
    };
    for (const auto& [name, write] : cases) {
        EXPECT_FALSE(waitFor(write())) << name;
        EXPECT_EQ(lastOutcome(), std::make_pair(expected, MessageKind::Failure)) << name;
    }
    EXPECT_FALSE(m_list->canUndoRemove());
    // The variant without a message returns the same situation as an error of its own kind, which
    // isNothingMatched() tells from a failure of the store.
    const auto outcome = waitFor(m_list->removeWhere(gone));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(ListController::isNothingMatched(*outcome));
    EXPECT_EQ(m_backend->callCount(Op::Update) + m_backend->callCount(Op::Remove), 0);
    EXPECT_EQ(storedCounts(QStringLiteral("belt")), QList<qint64>{1});
}

// Undo creates exactly what the delete took: the same ids and fields.
TEST_F(ListControllerTest, UndoRestoresTheRemovedDocumentsUnderTheirIds) {
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear"), 1));
    // This document has no kind and so is not listed, and it carries a field that is no column.
    // Undo must bring back the stored fields, not just what the table showed.
    m_backend->put(kParts, {{kName, QStringLiteral("belt")}, {QStringLiteral("note"), 2.5}});
    m_backend->put(kParts, part(QStringLiteral("bolt"), QStringLiteral("fixing")));
    const auto before = m_backend->documents(kParts);
    QSignalSpy offers(m_list.get(), &ListController::undoRemoveChanged);

    EXPECT_FALSE(waitFor(m_list->undoRemove()));  // nothing to undo yet
    EXPECT_TRUE(waitFor(m_list->remove(QStringLiteral("belt"))));
    EXPECT_EQ(lastOutcome(), std::make_pair(QStringLiteral("removed"), MessageKind::Info));
    ASSERT_TRUE(m_list->canUndoRemove());
    EXPECT_EQ(m_list->removedDocuments().size(), 2);
    ASSERT_EQ(offers.size(), 1);
    EXPECT_TRUE(offers[0][0].toBool());
    ASSERT_EQ(m_backend->documents(kParts).size(), 1);

    EXPECT_TRUE(waitFor(m_list->undoRemove()));
    EXPECT_EQ(lastOutcome(), std::make_pair(QStringLiteral("2 deleted parts restored successfully"),
                                            MessageKind::Info));
    const auto after = m_backend->documents(kParts);
    ASSERT_EQ(after.size(), before.size());
    // Compares by position, so besides ids and fields the documents have to come back in the order
    // in which the backend gave them before.
    for (qsizetype i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_TRUE(after[i].fields == before[i].fields) << after[i].id.toStdString();
    }
    EXPECT_FALSE(m_list->canUndoRemove());
    EXPECT_FALSE(offers.last()[0].toBool());
    // Restoring goes out as creates, counted under Op::Add. A second undo must leave this number
    // alone, or the documents would be sent again.
    const int creates = m_backend->callCount(Op::Add);
    EXPECT_FALSE(waitFor(m_list->undoRemove()));  // once only
    EXPECT_EQ(m_backend->callCount(Op::Add), creates);
    EXPECT_EQ(m_backend->callCount(Op::Update), 0);
}

// A document that exists again under its id is left as it is and the undo
// reports it in red; the others are restored.
TEST_F(ListControllerTest, UndoNeverOverwritesADocumentThatExistsAgain) {
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear"), 1));
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("spare"), 2));
    EXPECT_TRUE(waitFor(m_list->remove(QStringLiteral("belt"))));
    ASSERT_EQ(m_list->removedDocuments().size(), 2);
    const QString back = m_list->removedDocuments()[0].id;
    const store::DocumentData other = m_list->removedDocuments()[1];
    // Writes to the backend past the controller, as another client would, so the controller's undo
    // offer stays open. The count of 9 tells this document from the removed one.
    auto recreated = m_backend->create(kParts, back, part(QStringLiteral("belt"), QString(), 9));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recreated.isFinished(); }));

    EXPECT_FALSE(waitFor(m_list->undoRemove()));
    EXPECT_EQ(
        lastOutcome(),
        std::make_pair(QStringLiteral("Failed to restore 1 of 2 deleted parts: The record "
                                      "already exists in the document store (ALREADY_EXISTS)"),
                       MessageKind::Failure));
    const auto now = m_backend->documents(kParts);
    ASSERT_EQ(now.size(), 2);
    // The recreated document keeps its 9, and the other one is back under its old id. One conflict
    // does not stop the rest of the undo.
    for (const auto& d : now) {
        if (d.id == back)
            EXPECT_EQ(d.fields.value(kCount), store::Value(qint64(9)));
        else
            EXPECT_TRUE(d.id == other.id && d.fields == other.fields);
    }
    EXPECT_EQ(m_backend->callCount(Op::Update), 0);
}

// A waiting add that the store then refuses for good says which record was
// not stored: the screen that sent it may be gone.
TEST_F(ListControllerTest, AWaitingAddRefusedLaterNamesTheRecord) {
    auto& outbox = store::Outbox::instance();
    outbox.setRetryDelays(std::chrono::milliseconds(5), std::chrono::milliseconds(20));
    QSignalSpy refused(&outbox, &store::Outbox::failedForGood);
    m_backend->setFailure(
        Op::Add, store::StoreError{store::StatusCode::Unavailable, QStringLiteral("down")});
    EXPECT_TRUE(waitFor(m_list->add(part(QStringLiteral("belt"), {}))));
    const store::StoreError no{store::StatusCode::PermissionDenied, QStringLiteral("no")};
    m_backend->setFailure(Op::Add, no);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused.size() == 1; }));
    EXPECT_EQ(refused[0][1].toString(), QStringLiteral("add failed (belt): ") + no.text());
    EXPECT_EQ(outbox.waitingCount(), 0);
}

// A delete removes only what still exists: a document someone else deleted
// between the look-up and the delete is neither counted nor offered back,
// so an Undo cannot bring it back to life.
TEST_F(ListControllerTest, AnUndoRestoresOnlyWhatTheDeleteRemoved) {
    const QString mine =
        m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear")));
    const QString theirs =
        m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("spare")));
    m_backend->setHeld(true);
    auto removed = m_list->remove(QStringLiteral("belt"));
    m_backend->releaseAll();  // the look-up
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_backend->pendingCount() == 2; }));
    m_backend->remove(kParts, theirs);  // someone else, first
    m_backend->releaseAt(2);
    m_backend->setHeld(false);
    m_backend->releaseAll();
    EXPECT_TRUE(waitFor(removed));
    EXPECT_EQ(lastOutcome(), std::make_pair(QStringLiteral("removed"), MessageKind::Info));
    ASSERT_EQ(m_list->removedDocuments().size(), 1);
    EXPECT_EQ(m_list->removedDocuments()[0].id, mine);
    EXPECT_TRUE(waitFor(m_list->undoRemove()));
    const auto now = m_backend->documents(kParts);
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now[0].id, mine);
}

// An Undo the store cannot take now waits in the outbox and lands later:
// the record is not lost with the offer.
TEST_F(ListControllerTest, AnUndoTheStoreCannotTakeNowLandsLater) {
    auto& outbox = store::Outbox::instance();
    outbox.setRetryDelays(std::chrono::milliseconds(5), std::chrono::milliseconds(20));
    QSignalSpy landed(&outbox, &store::Outbox::landed);
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear"), 3));
    const auto before = m_backend->documents(kParts);
    EXPECT_TRUE(waitFor(m_list->remove(QStringLiteral("belt"))));
    m_backend->setFailure(
        Op::Add, store::StoreError{store::StatusCode::Unavailable, QStringLiteral("locked")});
    EXPECT_TRUE(waitFor(m_list->undoRemove()));
    EXPECT_EQ(lastOutcome(), std::make_pair(store::waitingText(), MessageKind::Info));
    EXPECT_FALSE(m_list->canUndoRemove());
    m_backend->setFailure(Op::Add, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return landed.size() == 1; }));
    EXPECT_EQ(landed[0][0].value<store::OutboxWrite>().storedText,
              QStringLiteral("Deleted part restored successfully"));
    const auto after = m_backend->documents(kParts);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].id, before[0].id);
    EXPECT_EQ(after[0].fields, before[0].fields);
}

// Writes to several records that partly fail say how many of how many
// landed and why the rest did not; Undo offers back the deleted ones.
TEST_F(ListControllerTest, PartlyFailedWritesSayHowManyLanded) {
    for (qint64 count : {1, 2, 3}) m_backend->put(kParts, part(QStringLiteral("belt"), {}, count));
    const store::StoreError refused{store::StatusCode::PermissionDenied, QStringLiteral("no")};
    const auto runHeld = [&](QFuture<bool> done) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_backend->pendingCount() == 1; }));
        m_backend->releaseAt(0);  // the look-up first, then the writes
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_backend->pendingCount() == 3; }));
        m_backend->releaseAt(0);
        m_backend->releaseAtFailing(0, refused);
        m_backend->releaseAt(0);
        return waitFor(done);
    };
    m_backend->setHeld(true);
    EXPECT_FALSE(runHeld(m_list->update(QStringLiteral("belt"), {{kKind, QStringLiteral("x")}})));
    EXPECT_EQ(lastOutcome(),
              std::make_pair(QStringLiteral("Updated 2 of 3 parts; 1 failed: ") + refused.text(),
                             MessageKind::Failure));
    EXPECT_FALSE(runHeld(m_list->remove(QStringLiteral("belt"))));
    m_backend->setHeld(false);
    EXPECT_EQ(lastOutcome(),
              std::make_pair(QStringLiteral("2 of 3 parts deleted; 1 failed: ") + refused.text(),
                             MessageKind::Failure));
    EXPECT_EQ(m_list->removedDocuments().size(), 2);
    EXPECT_EQ(m_list->undoLabel(), QStringLiteral("Undo: restore 2 parts \"belt\""));
}

// The offer ends with its window or the next delete, not with another
// message, and is never made by a remove that failed.
TEST_F(ListControllerTest, TheUndoOfferEndsWithItsWindowOrTheNextDelete) {
    for (const char* name : {"a", "b", "c"})
        m_backend->put(kParts, part(QString::fromLatin1(name), {}));
    m_list->setUndoWindow(std::chrono::milliseconds(20));
    EXPECT_TRUE(waitFor(m_list->remove(QStringLiteral("a"))));
    EXPECT_TRUE(m_list->canUndoRemove());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_list->canUndoRemove(); }));

    m_list->setUndoWindow(std::chrono::seconds(10));
    EXPECT_TRUE(waitFor(m_list->remove(QStringLiteral("b"))));
    ASSERT_TRUE(m_list->canUndoRemove());
    EXPECT_TRUE(waitFor(m_list->update(QStringLiteral("c"), {{kCount, qint64(4)}})));
    EXPECT_TRUE(m_list->canUndoRemove());
    EXPECT_EQ(m_list->undoLabel(), QStringLiteral("Undo: restore part \"b\""));

    EXPECT_TRUE(waitFor(m_list->remove(QStringLiteral("c"))));
    ASSERT_TRUE(m_list->canUndoRemove());
    EXPECT_EQ(m_list->undoLabel(), QStringLiteral("Undo: restore part \"c\""));
    m_backend->put(kParts, part(QStringLiteral("d"), {}));
    m_backend->setFailure(Op::Remove, kDown);
    EXPECT_FALSE(waitFor(m_list->remove(QStringLiteral("d"))));
    EXPECT_FALSE(m_list->canUndoRemove());
    EXPECT_FALSE(waitFor(m_list->undoRemove()));
    EXPECT_TRUE(storedCounts(QStringLiteral("c")).isEmpty());
}

// Every write is awaited: the outcome comes only after the last one, and a
// failure of any of them (or of the look-up) is what is reported.
TEST_F(ListControllerTest, WritesAreAwaitedAndTheFirstFailureIsReported) {
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear")));
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("spare")));
    m_backend->setHeld(true);
    auto done = m_list->update(QStringLiteral("belt"), {{kCount, qint64(5)}});
    m_backend->releaseAt(0);  // the look-up; both updates start side by side
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_backend->pendingCount() == 2; }));
    m_backend->releaseAt(0);
    // One of the two updates has been answered. An outcome now would claim success while the other
    // could still fail.
    EXPECT_FALSE(korvane::testing::happensWithin(
        [&] { return !m_outcomes->isEmpty() || done.isFinished(); }));
    m_backend->releaseAt(0);
    EXPECT_TRUE(waitFor(done));
    EXPECT_EQ(lastOutcome().second, MessageKind::Info);
    m_backend->setHeld(false);

    struct Case {
        const char* name;
        Op failing;
        bool remove;
        QString leadIn;
    };
    // Each operation can fail at two points, in the look-up and in the write, and the user gets
    // the same lead-in for both.
    const QList<Case> cases{
        {"update look-up", Op::EqualityRead, false, QStringLiteral("update failed: ")},
        {"update write", Op::Update, false, QStringLiteral("update failed: ")},
        {"remove look-up", Op::EqualityRead, true, QStringLiteral("remove failed: ")},
        {"remove write", Op::Remove, true, QStringLiteral("remove failed: ")},
    };
    for (const auto& c : cases) {
        m_outcomes->clear();
        m_backend->setFailure(c.failing, kDown);
        // The first call returns the error and the second reports it. Exactly one outcome
        // afterwards shows that the returning form sends no message. The documents are still there
        // for the last case, since no remove has gone through.
        const auto outcome = waitFor(c.remove ? m_list->removeWhere(QStringLiteral("belt"))
                                              : m_list->updateWhere(QStringLiteral("belt"), {}));
        ASSERT_TRUE(outcome.has_value()) << c.name;
        EXPECT_EQ(outcome->code, kDown.code) << c.name;
        EXPECT_FALSE(c.remove ? waitFor(m_list->remove(QStringLiteral("belt")))
                              : waitFor(m_list->update(QStringLiteral("belt"), {})))
            << c.name;
        ASSERT_EQ(m_outcomes->size(), 1) << c.name;
        EXPECT_EQ(lastOutcome(), std::make_pair(c.leadIn + kDown.text(), MessageKind::Failure))
            << c.name;
        // Cleared so that the next case fails at its own point and not at this one.
        m_backend->setFailure(c.failing, std::nullopt);
    }
}

// A write the user asked for still goes out when the screen is left while
// the look-up runs; no message is sent to a screen that is gone.
TEST_F(ListControllerTest, WritesStartedBeforeTheScreenIsLeftStillHappen) {
    m_backend->put(kParts, part(QStringLiteral("belt"), QStringLiteral("wear")));
    m_backend->setHeld(true);
    m_list->remove(QStringLiteral("belt"));
    // The spy goes first because it watches the controller that is destroyed next.
    m_outcomes.reset();
    m_list.reset();
    // The hold is lifted before the release. Otherwise the delete that follows the look-up would
    // itself be held and the wait below would time out.
    m_backend->setHeld(false);
    m_backend->releaseAll();  // the look-up; the delete follows
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedCounts(QStringLiteral("belt")).isEmpty(); }));
}

// Saves of one form go under its one id, whatever was edited between: they
// end as one document holding what was saved last, each reported as added,
// and a later form is a document of its own.
TEST_F(ListControllerTest, SavesOfOneFormLandAsOneDocumentWithTheLastFields) {
    readAndSettle();
    const QString formId = core::newDocumentId();
    m_backend->setHeld(true);
    const QList<QFuture<bool>> saves{
        m_list->add(part(QStringLiteral("belt"), QStringLiteral("wear"), 1), formId),
        m_list->add(part(QStringLiteral("belt"), QStringLiteral("wear"), 2), formId),
        m_list->add(part(QStringLiteral("belt"), QStringLiteral("wear"), 2), formId),
    };
    ASSERT_EQ(m_backend->pendingCount(), 3);
    m_backend->setHeld(false);
    m_backend->releaseAll();
    for (const auto& save : saves) EXPECT_TRUE(waitFor(save));
    EXPECT_EQ(storedCounts(QStringLiteral("belt")), (QList<qint64>{2}));
    ASSERT_EQ(m_outcomes->size(), 3);
    for (const auto& outcome : *m_outcomes)
        EXPECT_EQ(outcome[0].toString(), QStringLiteral("added"));

    EXPECT_TRUE(waitFor(m_list->add(part(QStringLiteral("belt"), QStringLiteral("wear"), 2),
                                    core::newDocumentId())));
    EXPECT_EQ(storedCounts(QStringLiteral("belt")).size(), 2);
}

// The create that meets a taken id reads it back; when that read fails the
// add says it may have been stored, and nothing is written over.
TEST_F(ListControllerTest, AFailedReadBackSaysTheAddMayHaveBeenStored) {
    const QString formId = core::newDocumentId();
    auto landed = m_backend->create(kParts, formId, part(QStringLiteral("belt"), {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return landed.isFinished(); }));
    m_backend->setFailure(Op::Get, store::StoreError{store::StatusCode::PermissionDenied,
                                                     QStringLiteral("no reads")});
    EXPECT_FALSE(waitFor(m_list->add(part(QStringLiteral("belt 2"), {}), formId)));
    EXPECT_TRUE(lastOutcome().first.startsWith(
        QStringLiteral("add failed: It may have been stored, but reading it back failed: ")));
    EXPECT_EQ(lastOutcome().second, MessageKind::Failure);
    EXPECT_EQ(m_backend->callCount(Op::Update), 0);
    EXPECT_EQ(storedCounts(QStringLiteral("belt")).size(), 1);
}

// With no store installed a call still has to finish: the read ends in Failed, and the add's
// future gives false with one message behind the usual lead-in. Waiting on both allows the failure
// to arrive through the event loop.
TEST(ListControllerWithoutStore, EveryCallFailsWithTheStoreError) {
    store::Firestore::resetForTesting();
    ListController list(partsConfig(), partsTexts());
    QSignalSpy outcomes(&list, &ListController::outcome);
    list.refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.state() == ListState::Failed; }));
    auto added = list.add({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return added.isFinished(); }));
    EXPECT_FALSE(added.result());
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes[0][0].toString().startsWith(QStringLiteral("add failed: ")));
}

}  // namespace
