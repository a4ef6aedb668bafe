#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "lists/list_controller.h"
#include "store/store_instance.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "support/quiet_wait.h"
#include "support/save_file_answer.h"
#include "ui/list_frame.h"
#include "ui/ruled_table.h"
#include "ui/search_field.h"

using namespace korvane;
using core::MessageKind;
using korvane::testing::FakeBackend;
using korvane::testing::SaveFileAnswer;
using lists::ListController;

namespace {

const QString kPeople = QStringLiteral("people");

store::Fields person(const char* name, const char* role) {
    return {{QStringLiteral("name"), QString::fromUtf8(name)},
            {QStringLiteral("role"), QString::fromUtf8(role)},
            {QStringLiteral("password"), QStringLiteral("s3cret-hash")}};
}

// A file that cannot be opened reads as empty. Checks that something is absent would pass on such
// a file, so they need a content check beside them.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A list frame over people whose documents also hold a password, which the
// list does not show.
class ListExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_backend = FakeBackend::make();
        // Installed before the controller is built, so that whatever the controller reads comes
        // from the fake.
        store::Firestore::installForTesting(m_backend);
        m_backend->put(kPeople, person("Ann", "admin"));
        m_backend->put(kPeople, person("Bob, Jr.", "staff"));
        // This name starts with "=", which a spreadsheet would take for a formula, and the one
        // above holds a comma, the CSV separator. Both need special treatment in the file.
        m_backend->put(kPeople, person("=cmd|' /C calc'!A0", "staff"));
        m_backend->put(kPeople, person("Zoë", "guest"));
        m_controller = new ListController({kPeople,
                                           QStringLiteral("name"),
                                           {QStringLiteral("name"), QStringLiteral("role")},
                                           {QStringLiteral("Name"), QStringLiteral("Role")},
                                           QStringLiteral("name")},
                                          {});
        m_frame = std::make_unique<ui::ListFrame>(m_controller, QStringLiteral("people"),
                                                  QList<ui::RowAction>{});
        // The frame now owns the controller, so m_controller is a plain pointer that dangles once
        // m_frame is reset.
        m_controller->setParent(m_frame.get());
        m_frame->setTitle(QStringLiteral("People"));
        m_outcomes = std::make_unique<QSignalSpy>(m_controller, &ListController::outcome);
        // Five rows are the header row plus the four people.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_table()->rowModel()->rowCount() == 5; }));
    }
    // The spy goes before the controller it watches, and the frame takes the controller with it
    // before the store is reset. Resetting a pointer that a test has already emptied does nothing.
    void TearDown() override {
        m_outcomes.reset();
        m_frame.reset();
        store::Firestore::resetForTesting();
    }

    ui::RuledTable* m_table() const { return m_frame->table(); }
    bool waitForOutcome() {
        return QTest::qWaitFor([&] { return !m_outcomes->isEmpty(); });
    }
    // Call this only after waitForOutcome() has succeeded, since last() needs a non-empty spy.
    std::pair<QString, MessageKind> lastOutcome() const {
        return {m_outcomes->last()[0].toString(), m_outcomes->last()[1].value<MessageKind>()};
    }

    QTemporaryDir m_dir;
    std::shared_ptr<FakeBackend> m_backend;
    ListController* m_controller = nullptr;
    std::unique_ptr<ui::ListFrame> m_frame;
    std::unique_ptr<QSignalSpy> m_outcomes;
};

// The search hides the header row and some people; the file holds the
// column titles and exactly the rows the table shows, never a password.
TEST_F(ListExportTest, AFilteredTableIsExportedAsShownWithTheTitlesFirst) {
    m_frame->searchField()->setText(QStringLiteral("STAFF"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table()->rowModel()->rowCount() == 2; }));
    const auto shown = m_table()->rowModel()->rows();

    SaveFileAnswer answer(m_dir.filePath(QStringLiteral("people.csv")));
    m_frame->exportList();
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(lastOutcome(), std::make_pair(QStringLiteral("Exported 2 rows to ") +
                                                QDir::toNativeSeparators(answer.answer),
                                            MessageKind::Info));
    EXPECT_EQ(fileBytes(answer.answer), QByteArray("\xEF\xBB\xBFName,Role\r\n"
                                                   "'=cmd|' /C calc'!A0,staff\r\n"
                                                   "\"Bob, Jr.\",staff\r\n"));
    EXPECT_EQ(shown.at(0).value(0), QStringLiteral("=cmd|' /C calc'!A0"));
    EXPECT_EQ(shown.at(1).value(0), QStringLiteral("Bob, Jr."));
    EXPECT_FALSE(fileBytes(answer.answer).contains("s3cret"));

    // Unfiltered, the header row the table shows is written once; the
    // progress grows to all the rows before the outcome says so.
    m_frame->searchField()->clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table()->rowModel()->rowCount() == 5; }));
    m_outcomes->clear();
    QSignalSpy progress(m_controller, &ListController::exportProgress);
    m_frame->exportList();
    ASSERT_TRUE(waitForOutcome());
    ASSERT_FALSE(progress.isEmpty());
    for (qsizetype i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress.at(i).at(1).value<qsizetype>(), 4);
        if (i > 0) {
            EXPECT_GT(progress.at(i).at(0).value<qsizetype>(),
                      progress.at(i - 1).at(0).value<qsizetype>());
        }
    }
    EXPECT_EQ(progress.last().at(0).value<qsizetype>(), 4);
    EXPECT_TRUE(lastOutcome().first.startsWith(QStringLiteral("Exported 4 rows to ")));
    EXPECT_EQ(fileBytes(answer.answer).count("Name,Role"), 1);
    EXPECT_TRUE(fileBytes(answer.answer).endsWith("Zoë,guest\r\n"));
}

TEST_F(ListExportTest, SuggestsTheTitleAndDayAndACancelWritesNothing) {
    // Built without a path, the answer acts as a cancelled dialog, yet it still records the
    // suggested name.
    SaveFileAnswer cancelled;
    m_frame->exportList();
    ASSERT_EQ(cancelled.suggested.size(), 1);
    EXPECT_EQ(QFileInfo(cancelled.suggested[0]).fileName(),
              QStringLiteral("People ") + QDate::currentDate().toString(Qt::ISODate) +
                  QStringLiteral(".csv"));
    EXPECT_FALSE(korvane::testing::happensWithin([&] { return !m_outcomes->isEmpty(); }));
}

// A write that cannot complete is reported in red and leaves no file, not
// even a temporary one, beside the target.
TEST_F(ListExportTest, AFailedWriteLeavesNoFile) {
    // A directory already holds this name, so no file can take its place. The other target fails
    // because its parent directory does not exist.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("taken.csv")));
    for (const QString& target : {m_dir.filePath(QStringLiteral("missing/people.csv")),
                                  m_dir.filePath(QStringLiteral("taken.csv"))}) {
        m_outcomes->clear();
        SaveFileAnswer answer(target);
        m_frame->exportList();
        ASSERT_TRUE(waitForOutcome()) << target.toStdString();
        EXPECT_EQ(lastOutcome().second, MessageKind::Failure);
        EXPECT_TRUE(lastOutcome().first.startsWith(QStringLiteral("Failed to export: ")));
        // The prefix "Failed to export: " is 18 characters long, so a longer text must carry a
        // reason.
        EXPECT_GT(lastOutcome().first.size(), 18);  // the reason follows
        // Hidden entries are listed too, so a leftover temporary file with a leading dot would
        // show up here.
        EXPECT_EQ(
            QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("taken.csv")});
    }
}

// The worker keeps its own rows: leaving the screen while it writes is safe
// and the file is still complete.
TEST_F(ListExportTest, LeavingTheScreenWhileTheExportRunsIsSafe) {
    const QString target = m_dir.filePath(QStringLiteral("people.csv"));
    SaveFileAnswer answer(target);
    m_frame->exportList();
    // The spy is dropped first because it watches the controller, which dies with the frame on the
    // next line.
    m_outcomes.reset();
    m_frame.reset();
    // With the spy gone, the file's appearance is the one sign that the export is done. The read
    // that follows at once therefore relies on the file getting its final name only when it is
    // complete.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(target); }));
    EXPECT_TRUE(fileBytes(target).endsWith("Zoë,guest\r\n"));
}

}  // namespace
