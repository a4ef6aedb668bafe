#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <tuple>

#include "core/app_settings.h"
#include "core/text_limit.h"
#include "maintenance_fixture.h"
#include "report/print_dialog.h"
#include "screens/maintenance/maintenance_controller.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/maintenance/schedule_columns.h"
#include "support/quiet_wait.h"
#include "support/save_file_answer.h"
#include "support/screen_window.h"
#include "ui/message_bar.h"
#include "ui/modal_dialog.h"
#include "ui/ruled_table.h"

using namespace korvane;
using namespace korvane::testing;
using screens::MaintenanceController;
using screens::MaintenanceScreen;
using Kind = ui::MessageBar::Kind;

namespace {

// The screen inside a window that has a message bar, as the main window does.
class ScreenTest : public MaintenanceTest {
protected:
    // Put documents in the store before calling this, because the screen starts reading as soon as
    // it is built. The asserts leave only this function, so a test goes on after a failure here.
    void open() {
        m_window = std::make_unique<ScreenWindow>();
        m_screen = m_window->hold(new MaintenanceScreen(m_window.get()));
        m_bar = m_window->bar();
        m_table = child<ui::RuledTable>(m_screen, "maintenanceTable");
        ASSERT_TRUE(m_table);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->isVisible(); }));
    }
    ui::ModalDialog* dialog(const char* name) { return shownDialog(m_screen, name); }
    // Takes the texts from the rows now in the model. Without a search the first is the header's
    // title; a search filters the header row as well, so it can be absent.
    QStringList tableColumn(int column) const {
        QStringList texts;
        for (const auto& row : m_table->rowModel()->rows()) texts.append(row.value(column));
        return texts;
    }

    // Owns the window, and with it everything the three pointers below refer to; replacing it
    // leaves them stale until open() sets them again.
    std::unique_ptr<ScreenWindow> m_window;
    MaintenanceScreen* m_screen = nullptr;
    // Stays null in a test that builds its screen without open().
    ui::MessageBar* m_bar = nullptr;
    ui::RuledTable* m_table = nullptr;
};

TEST_F(ScreenTest, EmptyCollectionShowsTheHeaderRowWithItsTwoButtons) {
    // The store holds back its answers, so the loading state lasts long enough to be checked.
    m_backend->setHeld(true);
    m_window = std::make_unique<ScreenWindow>();
    auto* screen = new MaintenanceScreen(m_window.get());
    // Asks whether the label would show if the screen were shown, which works although this screen
    // has not been put on view.
    EXPECT_TRUE(child<QLabel>(screen, "maintenanceLoading")->isVisibleTo(screen));
    EXPECT_EQ(child<QLabel>(screen, "maintenanceLoading")->text(), QStringLiteral("Loading..."));
    m_backend->setHeld(false);
    m_backend->releaseAll();

    // Replaces the window, which destroys the first screen; the local pointer to it must not be
    // used from here on.
    open();
    EXPECT_EQ(child<QLabel>(m_screen, "appBarTitle")->text(),
              QStringLiteral("Maintenance Schedule"));
    EXPECT_EQ(child<QToolButton>(m_screen, "addButton")->accessibleName(), QStringLiteral("Add"));
    EXPECT_EQ(child<QToolButton>(m_screen, "refreshButton")->accessibleName(),
              QStringLiteral("Refresh"));
    const auto* model = m_table->rowModel();
    ASSERT_EQ(model->rowCount(), 1);
    // Seven columns hold the schedule's fields, and columns 7 and 8 hold the Details and Edit
    // buttons.
    ASSERT_EQ(model->columnCount(), 9);
    EXPECT_EQ(model->rows()[0], screens::scheduleHeaderRow());
    EXPECT_EQ(model->index(0, 7).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Details"));
    EXPECT_EQ(model->index(0, 8).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Edit"));
}

// A list that cannot reach the store keeps "Loading..." and says under it
// why, and that it tries again; the set that comes when the link is made
// replaces both without a click. A link that fails for good waits for Refresh.
TEST_F(ScreenTest, AFailedReadSaysWhyUnderTheLoadingText) {
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily")));
    m_backend->setListenStatus(
        {store::ListenStatus::State::Retrying,
         store::StoreError{store::StatusCode::Unavailable, QStringLiteral("down")}});
    m_window = std::make_unique<ScreenWindow>();
    m_screen = m_window->hold(new MaintenanceScreen(m_window.get()));
    m_table = child<ui::RuledTable>(m_screen, "maintenanceTable");
    auto* loading = child<QLabel>(m_screen, "maintenanceLoading");
    auto* reason = child<QLabel>(m_screen, "maintenanceReadFailure");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reason->isVisible(); }));
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(loading->text(), QStringLiteral("Loading..."));
    EXPECT_TRUE(
        reason->text().startsWith(QStringLiteral("The document store could not be reached")));
    EXPECT_TRUE(reason->text().endsWith(QStringLiteral("\nTrying again…")));

    m_backend->setListenStatus({store::ListenStatus::State::Connected, std::nullopt});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->isVisible(); }));
    EXPECT_FALSE(reason->isVisible());
    EXPECT_EQ(tableColumn(0),
              (QStringList{screens::scheduleHeaderRow().value(0), QStringLiteral("A1")}));

    m_window.reset();
    m_backend->setListenStatus(
        {store::ListenStatus::State::Failed,
         store::StoreError{store::StatusCode::PermissionDenied, QStringLiteral("rules")}});
    m_window = std::make_unique<ScreenWindow>();
    m_screen = m_window->hold(new MaintenanceScreen(m_window.get()));
    m_table = child<ui::RuledTable>(m_screen, "maintenanceTable");
    reason = child<QLabel>(m_screen, "maintenanceReadFailure");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reason->isVisible(); }));
    EXPECT_EQ(reason->text(),
              QStringLiteral("The document store denied access (PERMISSION_DENIED)\n"
                             "Refresh to try again."));
    m_backend->setListenStatus({store::ListenStatus::State::Connected, std::nullopt});
    EXPECT_FALSE(korvane::testing::happensWithin([&] { return m_table->isVisible(); }, 200));
    QTest::mouseClick(child<QToolButton>(m_screen, "refreshButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->isVisible(); }));
    EXPECT_FALSE(reason->isVisible());
}

TEST_F(ScreenTest, TypingASearchNarrowsTheTable) {
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily")));
    m_backend->put(kMaintenance, schedule(QStringLiteral("B2"), QStringLiteral("Weekly")));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 3; }));
    QTest::keyClicks(child<QLineEdit>(m_screen, "maintenanceSearch"), QStringLiteral("DAILY"));
    // Checked without waiting, so the rows already held are narrowed at once. Case is ignored:
    // DAILY finds A1 by its frequency, and neither B2 nor the header row matches.
    EXPECT_EQ(tableColumn(0), QStringList{QStringLiteral("A1")});
    // Reads queued by the typing get time to land here; they must keep the filter and not bring
    // back the full list.
    drain();
    EXPECT_EQ(tableColumn(0), QStringList{QStringLiteral("A1")});
}

// The column titles name no record: neither their details nor their edit
// button opens anything.
TEST_F(ScreenTest, TheHeaderRowsButtonsOpenNothing) {
    open();
    clickCell(m_table, 0, 8);
    clickCell(m_table, 0, 7);
    // A dialog could also open a moment later, so its absence has to hold for a while and not just
    // right after the clicks.
    EXPECT_FALSE(korvane::testing::happensWithin(
        [&] { return m_screen->findChild<ui::ModalDialog*>() != nullptr; }));
}

// Delete closes the dialog: a Save after it would find nothing to update.
// Undo brings the schedules back as they were.
TEST_F(ScreenTest, UpdateDialogDeleteClosesItAndOffersUndo) {
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily"), 5));
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Weekly"), 5));
    const auto before = m_backend->documents(kMaintenance);
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 3; }));
    clickCell(m_table, 1, 8);
    QPointer<ui::ModalDialog> update = dialog("updateResourcesDialog");
    ASSERT_TRUE(update);
    EXPECT_EQ(child<QLineEdit>(update, "newResourcesInput")->text(), QStringLiteral("5"));
    QTest::mouseClick(child<QPushButton>(update, "deleteButton"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return update.isNull(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored(QStringLiteral("A1")).isEmpty(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_bar->actionButton()->isVisible(); }));
    EXPECT_EQ(m_bar->text(), QStringLiteral("Maintenance Schedule deleted successfully"));
    // Gone from the table as soon as the store has it, without a read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 1; }));
    EXPECT_EQ(m_backend->callCount(FakeBackend::Op::OrderedRead), 0);

    QTest::mouseClick(m_bar->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return m_bar->text() ==
               QStringLiteral("2 deleted Maintenance Schedules restored successfully");
    }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 3; }));
    const auto after = m_backend->documents(kMaintenance);
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_TRUE(after[i].fields == before[i].fields);
    }
}

TEST_F(ScreenTest, AddDialogStartsFromDefaultsEachTimeAndTheSavedRowShowsWithoutARead) {
    open();
    auto* add = child<QToolButton>(m_screen, "addButton");
    QTest::mouseClick(add, Qt::LeftButton);
    QPointer<ui::ModalDialog> first = dialog("addScheduleDialog");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Add Maintenance Schedule"));
    QTest::keyClicks(child<QLineEdit>(first, "taskIdInput"), QStringLiteral("typed"));
    QTest::keyClick(first, Qt::Key_Escape);  // like Cancel
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    EXPECT_TRUE(m_backend->documents(kMaintenance).isEmpty());

    QTest::mouseClick(add, Qt::LeftButton);
    QPointer<ui::ModalDialog> second = dialog("addScheduleDialog");
    ASSERT_TRUE(second);
    EXPECT_TRUE(child<QLineEdit>(second, "taskIdInput")->text().isEmpty());
    EXPECT_EQ(child<QComboBox>(second, "frequencyChoice")->currentText(), QStringLiteral("Daily"));
    EXPECT_EQ(child<QComboBox>(second, "priorityChoice")->currentText(), QStringLiteral("Medium"));
    EXPECT_EQ(child<QComboBox>(second, "statusChoice")->currentText(), QStringLiteral("In Review"));
    QTest::keyClicks(child<QLineEdit>(second, "taskIdInput"), QStringLiteral("N1"));
    QTest::keyClicks(child<QLineEdit>(second, "requiredResourcesInput"), QStringLiteral("12"));
    child<QComboBox>(second, "priorityChoice")->setCurrentText(QStringLiteral("High"));
    QTest::mouseClick(child<QPushButton>(second, "saveButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }));
    EXPECT_EQ(m_bar->text(), QStringLiteral("Maintenance Schedule added successfully"));

    const auto docs = stored(QStringLiteral("N1"));
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].value(QStringLiteral("required_resources")), store::Value(qint64(12)));
    EXPECT_EQ(docs[0].value(QStringLiteral("priority")), store::Value(QStringLiteral("High")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 2; }));
    EXPECT_EQ(tableColumn(0),
              (QStringList{screens::scheduleHeaderRow().value(0), QStringLiteral("N1")}));
    EXPECT_EQ(m_backend->callCount(FakeBackend::Op::OrderedRead), 0);
    // The list's query and that of when the schedules are due, started once.
    EXPECT_EQ(m_backend->callCount(FakeBackend::Op::Listen), 2);
}

// Required Resources that is no whole number: Save keeps the dialog, says
// under the input what to fix and writes nothing, in both dialogs.
TEST_F(ScreenTest, BothDialogsRefuseResourcesThatAreNoWholeNumber) {
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily"), 5));
    open();
    const QList<std::tuple<const char*, const char*, std::function<void()>>> dialogs{
        {"addScheduleDialog", "requiredResourcesInput", [&] { m_screen->_showAddPopupScreen(); }},
        {"updateResourcesDialog", "newResourcesInput",
         [&] { m_screen->_showUpdatePopupScreen(QStringLiteral("A1"), 5); }},
    };
    for (const auto& [name, inputName, show] : dialogs) {
        show();
        // The update dialog reads the versions it opens on, once.
        const int opened = m_backend->callCount(FakeBackend::Op::EqualityRead);
        QPointer<ui::ModalDialog> d = dialog(name);
        ASSERT_TRUE(d) << name;
        auto* input = child<QLineEdit>(d, inputName);
        input->setText(QStringLiteral("Grease gun, 2 filters"));
        QTest::mouseClick(child<QPushButton>(d, "saveButton"), Qt::LeftButton);
        auto* message = child<QLabel>(d, (QByteArray(inputName) + "Message").constData());
        EXPECT_TRUE(message->isVisible()) << name;
        EXPECT_EQ(message->text(), QStringLiteral("Enter a whole number")) << name;
        EXPECT_TRUE(d->isVisible()) << name;
        EXPECT_EQ(m_backend->callCount(FakeBackend::Op::Add) +
                      m_backend->callCount(FakeBackend::Op::EqualityRead) - opened +
                      m_backend->callCount(FakeBackend::Op::Update),
                  0)
            << name;
        EXPECT_FALSE(m_bar->isVisible()) << name;
        d->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.isNull(); })) << name;
    }
    EXPECT_EQ(stored(QStringLiteral("A1"))[0].value(QStringLiteral("required_resources")),
              store::Value(qint64(5)));
}

TEST_F(ScreenTest, AFailedAddShowsRedAndKeepsTheDialogWithItsInputs) {
    m_backend->setFailure(
        FakeBackend::Op::Add,
        store::StoreError{store::StatusCode::PermissionDenied, QStringLiteral("down")});
    open();
    QTest::mouseClick(child<QToolButton>(m_screen, "addButton"), Qt::LeftButton);
    auto* add = dialog("addScheduleDialog");
    ASSERT_TRUE(add);
    QTest::keyClicks(child<QLineEdit>(add, "taskIdInput"), QStringLiteral("N1"));
    QTest::mouseClick(child<QPushButton>(add, "saveButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_bar->isVisible(); }));
    EXPECT_EQ(m_bar->kind(), Kind::Failure);
    EXPECT_TRUE(m_bar->text().startsWith(QStringLiteral("Failed to add Maintenance Schedule: ")));
    EXPECT_TRUE(add->isVisible());
    EXPECT_EQ(child<QLineEdit>(add, "taskIdInput")->text(), QStringLiteral("N1"));
    // The bar lies behind the dimmed backdrop: the dialog says it too.
    auto* inside = child<QLabel>(add, "dialogMessage");
    ASSERT_TRUE(inside);
    EXPECT_TRUE(inside->isVisible());
    EXPECT_EQ(inside->text(), m_bar->text());
    add->reject();
}

// The update dialog's Delete closes it only once the schedules are deleted:
// after a failure, or when they are gone already, it stays open and says why.
TEST_F(ScreenTest, UpdateDialogStaysOpenAfterAFailedOrNotFoundDelete) {
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily"), 5));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 2; }));
    clickCell(m_table, 1, 8);
    QPointer<ui::ModalDialog> update = dialog("updateResourcesDialog");
    ASSERT_TRUE(update);
    const auto pressDeleteAndRead = [&] {
        const QString before = m_bar->text();
        QTest::mouseClick(child<QPushButton>(update, "deleteButton"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            auto* inside =
                update ? update->findChild<QLabel*>(QStringLiteral("dialogMessage")) : nullptr;
            return inside && inside->isVisible() && inside->text() == m_bar->text() &&
                   m_bar->text() != before;
        }));
        return m_bar->text();
    };
    m_backend->setFailure(
        FakeBackend::Op::Remove,
        store::StoreError{store::StatusCode::PermissionDenied, QStringLiteral("refused")});
    EXPECT_TRUE(pressDeleteAndRead().startsWith(QStringLiteral("Failed to delete")));
    EXPECT_EQ(m_bar->kind(), Kind::Failure);
    EXPECT_TRUE(update && update->isVisible());
    m_backend->setFailure(FakeBackend::Op::Remove, std::nullopt);

    for (const auto& d : m_backend->documents(kMaintenance))  // deleted elsewhere
        m_backend->remove(kMaintenance, d.id);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pressDeleteAndRead().startsWith(QStringLiteral("No ")));
    EXPECT_TRUE(update && update->isVisible());
    update->reject();
}

// The dialog's inputs take a paste of any length and say under the input
// when it is too long; Save then stores nothing, and a text at the limit is
// stored whole.
TEST_F(ScreenTest, AddRefusesATextOverTheLimitAndStoresOneAtTheLimitWhole) {
    open();
    QTest::mouseClick(child<QToolButton>(m_screen, "addButton"), Qt::LeftButton);
    QPointer<ui::ModalDialog> add = dialog("addScheduleDialog");
    ASSERT_TRUE(add);
    QTest::keyClicks(child<QLineEdit>(add, "taskIdInput"), QStringLiteral("N1"));
    auto* description = child<QLineEdit>(add, "descriptionInput");
    auto* message = child<QLabel>(add, "descriptionInputMessage");
    EXPECT_FALSE(message->isVisible());
    // The limit is 10000 characters and is inclusive: this text has exactly that many and must
    // pass.
    const QString atLimit(core::kTextLimit, u'd');
    description->setText(QString(40000, u'x'));  // past Qt's own default of 32,767
    // The input must hold the whole paste. If it cut the text, a shortened description could be
    // stored without the user noticing.
    EXPECT_EQ(description->text().size(), 40000);
    ASSERT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Too long: 40000 characters, at most 10000 fit"));
    QTest::mouseClick(child<QPushButton>(add, "saveButton"), Qt::LeftButton);
    // Unlike a text that is no whole number, which stays a message in the dialog, this refusal
    // also reaches the bar as a failed add, though the store is not called.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_bar->isVisible(); }));
    EXPECT_EQ(m_bar->kind(), Kind::Failure);
    EXPECT_EQ(m_bar->text(), QStringLiteral("Failed to add Maintenance Schedule: a text is longer "
                                            "than 10000 characters"));
    EXPECT_TRUE(add->isVisible());
    EXPECT_EQ(m_backend->callCount(FakeBackend::Op::Add), 0);

    description->setText(atLimit);
    // The message follows the text as it changes, so it goes once the length is back at the limit,
    // before Save is pressed.
    EXPECT_FALSE(message->isVisible());
    QTest::mouseClick(child<QPushButton>(add, "saveButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return add.isNull(); }));
    const auto docs = stored(QStringLiteral("N1"));
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].value(QStringLiteral("description")), store::Value(atLimit));
}

TEST_F(ScreenTest, DetailsDialogShowsSixColumnsAndPrintsTheWholeRow) {
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily")));
    open();
    QList<QStringList> printed;
    // Replaces the real printing with a recorder, so the test sees the row that is handed over and
    // no print dialog opens.
    m_screen->setPrintAction([&](QWidget*, const QStringList& row) { printed.append(row); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 2; }));
    clickCell(m_table, 1, 7);
    QPointer<ui::ModalDialog> details = dialog("scheduleDetailsDialog");
    ASSERT_TRUE(details);
    EXPECT_EQ(details->windowTitle(), QStringLiteral("Maintenance Schedule Details"));
    auto* table = child<ui::RuledTable>(details, "detailsTable");
    ASSERT_EQ(table->model()->columnCount(), 6);
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Frequency"));
    EXPECT_EQ(table->rowModel()->rows()[0].size(), 6);  // no description

    auto* print = child<QPushButton>(details, "printButton");
    EXPECT_EQ(print->text(), QStringLiteral("Print"));
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_EQ(printed.size(), 1);
    // The dialog shows six columns, yet the printed row is the table's own with all seven, so the
    // description that is hidden here is still printed.
    EXPECT_EQ(printed[0], m_table->rowModel()->rows()[1]);
    EXPECT_EQ(printed[0].size(), 7);
    EXPECT_TRUE(details->isVisible());
    // The dialog widget reaches beyond its visible panel, so a point near its top left corner is
    // part of the dialog but counts as outside, and a click there closes it.
    QTest::mouseClick(details, Qt::LeftButton, {}, QPoint(5, 5));  // outside the panel
    ASSERT_TRUE(QTest::qWaitFor([&] { return details.isNull(); }));
}

// Save, then Escape while the store is slow: the dialog is gone when the
// save completes, which must neither crash nor touch it.
TEST_F(ScreenTest, ClosingADialogWhileItsSaveRunsIsSafe) {
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily"), 5));
    open();
    const QList<std::pair<const char*, std::function<void()>>> dialogs{
        {"addScheduleDialog", [&] { m_screen->_showAddPopupScreen(); }},
        {"updateResourcesDialog",
         [&] { m_screen->_showUpdatePopupScreen(QStringLiteral("A1"), 3); }},
    };
    for (const auto& [name, show] : dialogs) {
        show();
        QPointer<ui::ModalDialog> d = dialog(name);
        ASSERT_TRUE(d) << name;
        // The hold is set before Save, so the operation cannot complete before Escape arrives.
        m_backend->setHeld(true);
        QTest::mouseClick(child<QPushButton>(d, "saveButton"), Qt::LeftButton);
        QTest::keyClick(d, Qt::Key_Escape);
        // The dialog must be destroyed before the answers are released; otherwise the completion
        // would find it alive and the test would prove nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.isNull(); })) << name;
        // The hold is lifted first, so that a follow-up step, such as the write after the update's
        // look-up, is not held in its turn.
        m_backend->setHeld(false);
        m_backend->releaseAll();
        // The save goes on after the dialog is gone, and its success is still reported in the bar.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_bar->isVisible(); })) << name;
        EXPECT_EQ(m_bar->kind(), Kind::Info) << name;
        drain();
        // The bar is hidden so that the next round waits for its own message and does not take
        // this one for it.
        m_bar->hide();
    }
}

// Everything the list kit answers from the keyboard, on one screen: the keys
// reach the screen without a click, and each one shows in its button's tip.
TEST_F(ScreenTest, EveryListKeyWorksWithoutTheMouse) {
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily"), 4));
    m_backend->put(kMaintenance, schedule(QStringLiteral("B2"), QStringLiteral("Weekly"), 7));
    open();
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 3; }));
    auto* search = child<QLineEdit>(m_screen, "maintenanceSearch");

    const QList<std::pair<const char*, const char*>> tips{{"addButton", "Add (Ctrl+N)"},
                                                          {"refreshButton", "Refresh (F5)"},
                                                          {"exportButton", "Export (Ctrl+E)"}};
    for (const auto& [name, tip] : tips)
        EXPECT_EQ(child<QToolButton>(m_screen, name)->toolTip(), QString::fromUtf8(tip)) << name;
    auto* exportButton = child<QToolButton>(m_screen, "exportButton");
    EXPECT_EQ(exportButton->accessibleName(), QStringLiteral("Export CSV"));
    auto* bar = exportButton->parentWidget()->layout();
    EXPECT_GT(bar->indexOf(exportButton),
              bar->indexOf(child<QToolButton>(m_screen, "refreshButton")));

    // Ctrl+F, typing, Escape clears the search and the full list returns.
    QTest::keyClick(m_table, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(search->hasFocus());
    QTest::keyClicks(search, QStringLiteral("weekly"));
    EXPECT_EQ(tableColumn(0), QStringList{QStringLiteral("B2")});
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 3; }));

    // Typing read nothing; F5 follows the list afresh, while when the
    // schedules are due keeps following its own query.
    EXPECT_EQ(m_backend->callCount(FakeBackend::Op::Listen), 2);
    QTest::keyClick(search, Qt::Key_F5);
    EXPECT_EQ(m_backend->callCount(FakeBackend::Op::Listen), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_screen->listController()->isReading(); }));
    EXPECT_EQ(m_backend->callCount(FakeBackend::Op::OrderedRead), 0);

    // Down goes from the search to the rows, Enter opens what Edit opens.
    QTest::keyClick(search, Qt::Key_Down);
    ASSERT_TRUE(m_table->hasFocus());
    QTest::keyClick(m_table, Qt::Key_Down);
    QTest::keyClick(m_table, Qt::Key_Return);
    QPointer<ui::ModalDialog> update = dialog("updateResourcesDialog");
    ASSERT_TRUE(update);
    EXPECT_EQ(child<QLabel>(update, "taskIdLine")->text(), QStringLiteral("Task ID: A1"));
    EXPECT_EQ(child<QLineEdit>(update, "newResourcesInput")->text(), QStringLiteral("4"));
    QTest::keyClick(update, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return update.isNull(); }));
    // The keys go on where they were before the dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->hasFocus(); }));

    // Ctrl+N opens the add dialog, whose keys are its own while it is open.
    QTest::keyClick(m_table, Qt::Key_N, Qt::ControlModifier);
    QPointer<ui::ModalDialog> add = dialog("addScheduleDialog");
    ASSERT_TRUE(add);
    QTest::keyClick(child<QLineEdit>(add, "taskIdInput"), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(m_screen->findChildren<ui::ModalDialog*>().size(), 1);
    QTest::keyClick(add, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return add.isNull(); }));

    // Ctrl+E, even from the search field, exports what the table shows.
    QTemporaryDir dir;
    SaveFileAnswer answer(dir.filePath(QStringLiteral("schedules.csv")));
    QTest::keyClick(m_table, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(search, QStringLiteral("a1"));
    QTest::keyClick(search, Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(answer.suggested.size(), 1);
    EXPECT_EQ(QFileInfo(answer.suggested[0]).fileName(),
              QStringLiteral("Maintenance Schedule ") + QDate::currentDate().toString(Qt::ISODate) +
                  QStringLiteral(".csv"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_bar->isVisible(); }));
    EXPECT_EQ(m_bar->text(), QStringLiteral("Exported 1 rows to ") + answer.answer);
    EXPECT_EQ(m_bar->kind(), Kind::Info);
}

// Without an action of the test's own, Print runs the report's print flow:
// the print dialog opens over the details dialog.
TEST_F(ScreenTest, PrintOpensThePrintDialogOverTheDetails) {
    // Stands in for the print dialog. It records the widget it should open over and answers false
    // at once, so the print flow ends without waiting for a person.
    struct Answer : report::PrintDialogSeam {
        QWidget* parent = nullptr;
        void open(QPrinter*, QWidget* over, std::function<void(bool)> done) override {
            parent = over;
            done(false);
        }
    } answer;
    struct Restore {
        ~Restore() {
            report::PrintDialogSeam::setCurrent(nullptr);
            core::AppSettings::setCurrent({});
        }
    } restore;
    core::AppSettings settings;  // the title font is not fetched
    settings.fonts.reportTitleFontUrl = QStringLiteral("http://127.0.0.1:1/none.ttf");
    core::AppSettings::setCurrent(settings);
    report::PrintDialogSeam::setCurrent(&answer);
    m_backend->put(kMaintenance, schedule(QStringLiteral("A1"), QStringLiteral("Daily")));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 2; }));
    clickCell(m_table, 1, 7);
    QPointer<ui::ModalDialog> details = dialog("scheduleDetailsDialog");
    ASSERT_TRUE(details);
    QTest::mouseClick(child<QPushButton>(details, "printButton"), Qt::LeftButton);
    // The print flow does not open its dialog within the click, so the test waits, for up to 15
    // seconds instead of the usual five.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.parent != nullptr; }, 15000));
    // The parent must be the details dialog and not the screen, or the print dialog could end up
    // behind the details.
    EXPECT_EQ(answer.parent, details.data());
}

// Overdue rows carry a red mark that says since when; marking a schedule
// done writes today's day alone, moves its next due day and clears the mark.
TEST_F(ScreenTest, OverdueRowsAreMarkedAndMarkDoneTodayClearsTheMark) {
    const QDate today = QDate::currentDate();
    const auto day = [](const QDate& d) { return d.toString(Qt::ISODate); };
    auto never = schedule(QStringLiteral("A1"), QStringLiteral("Daily"));
    auto late = schedule(QStringLiteral("B2"), QStringLiteral("Weekly"));
    late.insert(QStringLiteral("last_done"), day(today.addDays(-8)));
    auto dueToday = schedule(QStringLiteral("C3"), QStringLiteral("Weekly"));
    dueToday.insert(QStringLiteral("last_done"), day(today.addDays(-7)));
    for (const auto& f : {never, late, dueToday}) m_backend->put(kMaintenance, f);
    open();
    const auto marks = [&] {
        QMap<QString, QString> out;
        const auto* model = m_table->rowModel();
        for (int r = 1; r < model->rowCount(); ++r)
            out.insert(model->index(r, 0).data().toString(),
                       model->index(r, 0).data(Qt::AccessibleDescriptionRole).toString());
        return out;
    };
    const QMap<QString, QString> want{
        {QStringLiteral("A1"), QStringLiteral("Never done")},
        {QStringLiteral("B2"), QStringLiteral("Overdue since ") + day(today.addDays(-1))},
        {QStringLiteral("C3"), QString()}};
    ASSERT_TRUE(QTest::qWaitFor([&] { return marks() == want; })) << marks().size();
    const int b2 = int(tableColumn(0).indexOf(QStringLiteral("B2")));
    EXPECT_FALSE(m_table->rowModel()->index(b2, 0).data(Qt::DecorationRole).isNull());
    EXPECT_EQ(m_table->rowModel()->columnCount(), 9);  // no column of its own

    clickCell(m_table, b2, 7);
    QPointer<ui::ModalDialog> details = dialog("scheduleDetailsDialog");
    ASSERT_TRUE(details);
    EXPECT_EQ(child<QLabel>(details, "lastDoneLine")->text(),
              QStringLiteral("Last done: ") + day(today.addDays(-8)));
    EXPECT_EQ(child<QLabel>(details, "nextDueLine")->text(),
              QStringLiteral("Next due: ") + day(today.addDays(-1)));
    QTest::mouseClick(child<QPushButton>(details, "markDoneButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return child<QLabel>(details, "nextDueLine")->text() ==
               QStringLiteral("Next due: ") + day(today.addDays(7));
    }));
    EXPECT_EQ(child<QLabel>(details, "lastDoneLine")->text(),
              QStringLiteral("Last done: ") + day(today));
    auto expected = late;
    expected.insert(QStringLiteral("last_done"), day(today));
    EXPECT_EQ(stored(QStringLiteral("B2")), QList<store::Fields>{expected});
    EXPECT_EQ(m_bar->text(), QStringLiteral("Maintenance Schedule marked done on ") + day(today));
    auto cleared = want;
    cleared[QStringLiteral("B2")] = QString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return marks() == cleared; }));

    // Marked done elsewhere: its mark goes without a click.
    for (const auto& d : m_backend->documents(kMaintenance))
        if (d.fields.value(QStringLiteral("task_id")) == store::Value(QStringLiteral("A1"))) {
            auto done = d.fields;
            done.insert(QStringLiteral("last_done"), day(today));
            m_backend->putAt(kMaintenance, d.id, done);
        }
    cleared[QStringLiteral("A1")] = QString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return marks() == cleared; }));
    EXPECT_EQ(m_backend->callCount(FakeBackend::Op::OrderedRead), 0);
}

}  // namespace
