#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <memory>

#include "core/text_limit.h"
#include "screens/workorder/workorder_controller.h"
#include "screens/workorder/workorder_screen.h"
#include "store/local/local_backend.h"
#include "store/outbox.h"
#include "store/store_instance.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "support/quiet_wait.h"
#include "ui/date_box.h"
#include "ui/date_picker.h"
#include "ui/message_bar.h"

using namespace korvane;
using korvane::screens::WorkOrderController;
using korvane::screens::WorkOrderField;
using korvane::screens::WorkOrderScreen;
using korvane::store::Fields;
using korvane::store::StatusCode;
using korvane::store::StoreError;
using korvane::store::Value;
using korvane::testing::FakeBackend;
using korvane::ui::MessageBar;

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// Answers the date picker by hand: records each request and keeps its
// completion until the test answers.
class AnsweringPicker : public ui::DatePicker {
public:
    // Only the latest completion is kept: a second pick before an answer replaces the first, which
    // then can't be answered.
    void pick(QWidget*, const ui::DatePickRequest& request, Done done) override {
        requests.append(request);
        m_done = std::move(done);
    }
    // Takes the completion out before calling it, so it runs once and may itself open another pick
    // without that one being wiped. Needs a pick that is still waiting.
    void answer(std::optional<QDate> day) { std::exchange(m_done, Done{})(day); }

    QList<ui::DatePickRequest> requests;

private:
    Done m_done;
};

// A window like the main one: a message bar beside the screen.
class WorkOrderScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store and the picker are installed before `openScreen` builds the first screen, so
        // no screen here ever exists with the production ones.
        store::Firestore::installForTesting(m_store);
        ui::DatePicker::installForTesting(&m_picker);
        m_bar = new MessageBar(&m_window);
        openScreen();
    }
    void TearDown() override {
        // The installed pointer refers to a fixture member, so it is taken back before the fixture
        // is destroyed and the pointer would dangle.
        ui::DatePicker::installForTesting(nullptr);
        store::Firestore::resetForTesting();
    }

    // What choosing the side-bar entry does: a new screen replaces the old.
    void openScreen() {
        // On the first call this deletes null, which does nothing. Later it destroys the old
        // screen at once, with any add it started possibly still pending.
        delete m_screen;
        m_screen = new WorkOrderScreen(&m_window);
    }

    // Widgets are found by object name: the field's base name plus "Input" for the editor or
    // "Message" for the label under it. Renaming either in the screen makes these lookups return
    // null.
    QLineEdit* input(WorkOrderField field) const {
        return m_screen->findChild<QLineEdit*>(WorkOrderController::info(field).objectName +
                                               q("Input"));
    }
    QLabel* message(WorkOrderField field) const {
        return m_screen->findChild<QLabel*>(WorkOrderController::info(field).objectName +
                                            q("Message"));
    }
    QComboBox* dropdown(const char* name) const {
        return m_screen->findChild<QComboBox*>(q(name) + q("Input"));
    }
    ui::DateBox* dateBox() const { return m_screen->findChild<ui::DateBox*>(q("requestDateBox")); }

    // Keys go in at the cursor and do not replace what is there: typing "b" into a field holding
    // "a" leaves "ab".
    void type(WorkOrderField field, const QString& text) { QTest::keyClicks(input(field), text); }
    // Gives each text field something so that a submit gets past the empty check. The drop-downs
    // and the date are left as they are.
    void fillAll(const QString& text = q("x")) {
        for (const auto& f : WorkOrderController::fields()) type(f.field, text);
    }
    void choose(const char* dropdownName, const QString& text) {
        auto* box = dropdown(dropdownName);
        // The text must match an entry exactly. `findText` gives -1 for an unknown one, and that
        // index would clear the selection.
        box->setCurrentIndex(box->findText(text));
    }
    void submit() {
        QTest::mouseClick(m_screen->findChild<QPushButton*>(q("submitButton")), Qt::LeftButton);
    }
    QList<store::DocumentData> stored() const { return m_store->documents(q("workorder")); }
    // Runs the event loop until the count matches exactly or the wait times out. It returns at the
    // first match, so a test that must rule out a later extra document checks the size again
    // afterwards.
    bool waitForStored(qsizetype count) {
        return QTest::qWaitFor([&] { return stored().size() == count; });
    }
    // Asks `isHidden` and not `isVisible`, because the window is not shown in most tests and a
    // child of an unshown window is never visible.
    bool waitForMessage(const QString& text) {
        return QTest::qWaitFor([&] { return !m_bar->isHidden() && m_bar->text() == text; });
    }

    std::shared_ptr<FakeBackend> m_store = FakeBackend::make();
    AnsweringPicker m_picker;
    // Owns the bar and the screen as their Qt parent. It is declared after the store and the
    // picker, so it is destroyed before them and the screen never outlives either.
    QWidget m_window;
    MessageBar* m_bar = nullptr;
    WorkOrderScreen* m_screen = nullptr;
};

TEST_F(WorkOrderScreenTest, EmptySubmitShowsEveryMessageAndWritesNothing) {
    submit();
    for (const auto& f : WorkOrderController::fields()) {
        EXPECT_FALSE(message(f.field)->isHidden()) << f.label.toStdString();
        EXPECT_EQ(message(f.field)->text(), f.emptyMessage);
    }
    // An add could also start later from the event loop, so the count is watched for a while
    // instead of being read once.
    EXPECT_FALSE(korvane::testing::happensWithin(
        [&] { return m_store->callCount(FakeBackend::Op::Add) > 0; }));

    // Typing alone does not validate; the next Submit re-checks every field.
    type(WorkOrderField::Name, q("Ana"));
    EXPECT_EQ(message(WorkOrderField::Name)->text(), q("Please enter your name"));
    submit();
    // The second submit clears the message of the one field that now has text. The others are
    // still empty, so the form as a whole is refused again and nothing is added.
    EXPECT_TRUE(message(WorkOrderField::Name)->isHidden());
    EXPECT_FALSE(message(WorkOrderField::Resources)->isHidden());
    EXPECT_EQ(m_store->callCount(FakeBackend::Op::Add), 0);
}

// A pasted text longer than the store takes whole is refused under its field,
// never stored cut short; one at the limit is stored as it is.
TEST_F(WorkOrderScreenTest, ATextOverTheLimitIsRefusedAndOneAtTheLimitStoredWhole) {
    fillAll();
    const QString atLimit(core::kTextLimit, u'd');
    input(WorkOrderField::Description)->setText(atLimit + u'!');  // as a paste does
    // The input has to hold all 10001 characters. If it cut them to the limit, the submit would
    // pass and store a shortened text with no message.
    EXPECT_EQ(input(WorkOrderField::Description)->text().size(), core::kTextLimit + 1);
    submit();
    EXPECT_FALSE(message(WorkOrderField::Description)->isHidden());
    EXPECT_EQ(message(WorkOrderField::Description)->text(),
              q("Too long: 10001 characters, at most 10000 fit"));
    // Fields are judged one by one: the long description blocks the write, but no message appears
    // under a field that is fine.
    EXPECT_TRUE(message(WorkOrderField::Name)->isHidden());
    EXPECT_FALSE(korvane::testing::happensWithin(
        [&] { return m_store->callCount(FakeBackend::Op::Add) > 0; }));

    input(WorkOrderField::Description)->setText(atLimit);
    submit();
    ASSERT_TRUE(waitForStored(1));
    EXPECT_TRUE(message(WorkOrderField::Description)->isHidden());
    EXPECT_EQ(stored()[0].fields.value(q("description")), store::Value(atLimit));
}

TEST_F(WorkOrderScreenTest, StoresTheTypedTextsChoicesAndPickedDate) {
    type(WorkOrderField::Name, q(" Ana Lee "));
    type(WorkOrderField::Equipment, q("Pump"));
    type(WorkOrderField::EquipmentId, q("P-7"));
    type(WorkOrderField::WorkType, q("   "));  // blanks only pass and are kept
    type(WorkOrderField::Description, q("Seal leaks"));
    type(WorkOrderField::Resources, q("Gasket, 2 h"));
    choose("departmentDropdown", q("Mechanical"));
    choose("priorityDropdown", q("Low"));
    QTest::mouseClick(dateBox(), Qt::LeftButton);
    m_picker.answer(QDate(2001, 2, 3));
    submit();

    ASSERT_TRUE(waitForStored(1));
    const Fields expected{
        {q("requestorName"), Value(q(" Ana Lee "))},
        {q("requestorDepartment"), Value(q("Mechanical"))},
        {q("equipmentName"), Value(q("Pump"))},
        {q("equipmentID"), Value(q("P-7"))},
        {q("workOrderType"), Value(q("   "))},
        {q("priority"), Value(q("Low"))},
        {q("description"), Value(q("Seal leaks"))},
        {q("resources"), Value(q("Gasket, 2 h"))},
        {q("requestDdate"), Value(q("2001-02-03"))},
        {q("status"), Value(q("Open"))},
    };
    const Fields doc = stored().first().fields;
    EXPECT_EQ(doc, expected);
    for (const auto& value : doc) EXPECT_TRUE(value.isString());

    // Reported, then reset: texts, messages and choices go; the date stays.
    ASSERT_TRUE(waitForMessage(q("Data submitted successfully")));
    EXPECT_EQ(m_bar->kind(), MessageBar::Kind::Info);
    for (const auto& f : WorkOrderController::fields()) {
        EXPECT_EQ(input(f.field)->text(), QString());
        EXPECT_EQ(m_screen->controller()->text(f.field), QString());
        EXPECT_TRUE(message(f.field)->isHidden());
    }
    EXPECT_EQ(dropdown("departmentDropdown")->currentText(), q("Electrical"));
    EXPECT_EQ(dropdown("priorityDropdown")->currentText(), q("Medium"));
    EXPECT_EQ(dateBox()->text(), q("Request Date: 2001-02-03"));

    // The next request starts from the defaults.
    fillAll();
    submit();
    ASSERT_TRUE(waitForStored(2));
    const auto docs = stored();
    const auto second = std::find_if(docs.cbegin(), docs.cend(), [](const auto& d) {
        return d.fields.value(q("requestorName")) == Value(q("x"));
    });
    ASSERT_NE(second, docs.cend());
    EXPECT_EQ(second->fields.value(q("requestorDepartment")), Value(q("Electrical")));
    EXPECT_EQ(second->fields.value(q("priority")), Value(q("Medium")));
    EXPECT_EQ(second->fields.value(q("requestDdate")), Value(q("2001-02-03")));
}

TEST_F(WorkOrderScreenTest, UntouchedFormStoresDefaultsAndToday) {
    fillAll();
    submit();
    ASSERT_TRUE(waitForStored(1));
    const Fields doc = stored().first().fields;
    EXPECT_EQ(doc.value(q("requestorDepartment")), Value(q("Electrical")));
    EXPECT_EQ(doc.value(q("priority")), Value(q("Medium")));
    // Qt's ISO form is year-month-day with zeros, the same shape the form stores.
    EXPECT_EQ(doc.value(q("requestDdate")), Value(QDate::currentDate().toString(Qt::ISODate)));
}

TEST_F(WorkOrderScreenTest, PickerIsBoundedAndCancelKeepsTheDate) {
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    EXPECT_EQ(dateBox()->text(), q("Request Date: ") + today);

    dateBox()->setFocus();
    QTest::keyClick(dateBox(), Qt::Key_Space);  // the keyboard opens it too
    ASSERT_EQ(m_picker.requests.size(), 1);
    EXPECT_EQ(m_picker.requests[0].initial, QDate::currentDate());
    EXPECT_EQ(m_picker.requests[0].first, QDate(1900, 1, 1));
    // The range ends today, so a request can't be dated in the future.
    EXPECT_EQ(m_picker.requests[0].last, QDate::currentDate());
    m_picker.answer(std::nullopt);
    EXPECT_EQ(dateBox()->text(), q("Request Date: ") + today);
    EXPECT_EQ(m_screen->controller()->requestDate(), QDate::currentDate());

    QTest::mouseClick(dateBox(), Qt::LeftButton);
    m_picker.answer(QDate(1999, 12, 31));
    QTest::mouseClick(dateBox(), Qt::LeftButton);
    ASSERT_EQ(m_picker.requests.size(), 3);
    // The third request, after the key press and two clicks, starts from the day given to the
    // second. The picker opens on the form's current date, not on today.
    EXPECT_EQ(m_picker.requests[2].initial, QDate(1999, 12, 31));
    m_picker.answer(std::nullopt);
    // Cancelling goes back to the day chosen before, 1999-12-31, and not to today's default.
    EXPECT_EQ(m_screen->controller()->requestDateText(), q("1999-12-31"));
}

TEST_F(WorkOrderScreenTest, FailedAddKeepsTheFormAndShowsTheError) {
    m_store->setFailure(FakeBackend::Op::Add,
                        StoreError{StatusCode::PermissionDenied, q("store refused")});
    fillAll(q("kept"));
    choose("priorityDropdown", q("High"));
    submit();

    ASSERT_TRUE(
        waitForMessage(q("Failed to submit work order: ") +
                       StoreError{StatusCode::PermissionDenied, q("store refused")}.text()));
    EXPECT_EQ(m_bar->kind(), MessageBar::Kind::Failure);
    for (const auto& f : WorkOrderController::fields())
        EXPECT_EQ(input(f.field)->text(), q("kept"));
    EXPECT_EQ(dropdown("priorityDropdown")->currentText(), q("High"));

    m_store->setFailure(FakeBackend::Op::Add, std::nullopt);
    submit();
    ASSERT_TRUE(waitForStored(1));
    EXPECT_EQ(stored().first().fields.value(q("priority")), Value(q("High")));
}

// The store took the request but its answer said it failed. The user leaves
// the screen, comes back to an empty form and types the request again,
// once as before and once with a fix: every Submit of the form goes under
// its one id, so there is one request, with what was sent last. Submit is
// busy while its request is under way.
TEST_F(WorkOrderScreenTest, ARequestTypedAgainAfterALostAnswerIsStoredOnce) {
    const StoreError lost{StatusCode::PermissionDenied, q("answer lost")};
    const auto submitLost = [&](const QString& typed) {
        m_store->setHeld(true);
        fillAll(typed);
        submit();
        submit();  // busy: nothing more is sent
        ASSERT_EQ(m_store->pendingCount(), 1);
        EXPECT_FALSE(m_screen->findChild<QPushButton*>(q("submitButton"))->isEnabled());
        m_store->releaseAtFailing(0, lost);
        m_store->setHeld(false);
        ASSERT_TRUE(waitForMessage(q("Failed to submit work order: ") + lost.text()));
    };
    const auto requestors = [&] {
        QStringList names;
        for (const auto& d : stored()) names.append(d.fields.value(q("requestorName")).toString());
        names.sort();
        return names;
    };
    // Typed again as it was, and typed again with a fix.
    for (const auto& [first, again] : {std::pair(q("a"), q("a")), std::pair(q("b"), q("b2"))}) {
        SCOPED_TRACE(again.toStdString());
        submitLost(first);
        const qsizetype before = stored().size();
        openScreen();
        EXPECT_EQ(input(WorkOrderField::Name)->text(), QString());
        fillAll(again);
        m_bar->hide();
        submit();
        ASSERT_TRUE(waitForMessage(q("Data submitted successfully")));
        EXPECT_EQ(stored().size(), before);
        EXPECT_TRUE(requestors().contains(again));
    }
    EXPECT_EQ(requestors(), (QStringList{q("a"), q("b2")}));

    // After a success the same texts again are a request of their own.
    openScreen();
    fillAll(q("a"));
    submit();
    EXPECT_TRUE(waitForStored(3));
}

// Leaving the screen while a request is under way: the new screen's Submit
// is busy until it ends, and once it is stored the next request is a record
// of its own, never written over it.
TEST_F(WorkOrderScreenTest, ARequestUnderWayWhenTheScreenIsLeftIsKeptApart) {
    m_store->setHeld(true);
    fillAll(q("a"));
    submit();
    ASSERT_EQ(m_store->pendingCount(), 1);
    openScreen();
    auto* button = m_screen->findChild<QPushButton*>(q("submitButton"));
    EXPECT_FALSE(button->isEnabled());
    m_store->setHeld(false);
    m_store->releaseAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }));
    ASSERT_EQ(stored().size(), 1);
    fillAll(q("b"));
    submit();
    ASSERT_TRUE(waitForStored(2));
    QStringList names;
    for (const auto& d : stored()) names.append(d.fields.value(q("requestorName")).toString());
    names.sort();
    EXPECT_EQ(names, (QStringList{q("a"), q("b")}));
}

// A request whose answer is late waits in the outbox: the message says so
// (not red), the form empties, and the resend stores it once and says so.
TEST_F(WorkOrderScreenTest, ALateAnswerWaitsInTheOutboxAndLandsOnce) {
    auto& outbox = store::Outbox::instance();
    outbox.setRetryDelays(std::chrono::milliseconds(5), std::chrono::milliseconds(20));
    QSignalSpy landed(&outbox, &store::Outbox::landed);
    m_store->setHeld(true);
    fillAll(q("a"));
    submit();
    m_store->releaseAtFailing(0, {StatusCode::DeadlineExceeded, q("late")});
    m_store->setHeld(false);
    ASSERT_TRUE(waitForMessage(store::waitingText()));
    EXPECT_EQ(m_bar->kind(), MessageBar::Kind::Info);
    EXPECT_EQ(input(WorkOrderField::Name)->text(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return landed.size() == 1; }));
    EXPECT_EQ(landed.first().first().value<store::OutboxWrite>().storedText,
              q("Data submitted successfully"));
    EXPECT_EQ(stored().size(), 1);
    EXPECT_EQ(outbox.waitingCount(), 0);
}

// A waiting request the store then refuses for good comes back into the
// empty form, and the refusal is said in red by whoever shows the outbox.
TEST_F(WorkOrderScreenTest, AWaitingRequestRefusedLaterComesBackIntoTheForm) {
    auto& outbox = store::Outbox::instance();
    outbox.setRetryDelays(std::chrono::milliseconds(5), std::chrono::milliseconds(20));
    QSignalSpy refused(&outbox, &store::Outbox::failedForGood);
    m_store->setFailure(FakeBackend::Op::Add, StoreError{StatusCode::Unavailable, q("down")});
    fillAll(q("a"));
    submit();
    ASSERT_TRUE(waitForMessage(store::waitingText()));
    EXPECT_EQ(input(WorkOrderField::Name)->text(), QString());
    m_store->setFailure(FakeBackend::Op::Add,
                        StoreError{StatusCode::PermissionDenied, q("not allowed")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused.size() == 1; }));
    EXPECT_TRUE(refused.first().at(1).toString().startsWith(q("Failed to submit work order: ")));
    EXPECT_EQ(input(WorkOrderField::Name)->text(), q("a"));
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(WorkOrderScreenTest, SuccessWhileTypingKeepsWhatWasTyped) {
    m_store->setHeld(true);
    fillAll();
    submit();
    // The form now reads "x more" while the held add carries "x".
    type(WorkOrderField::Description, q(" more"));
    m_store->releaseAll();
    ASSERT_TRUE(waitForMessage(q("Data submitted successfully")));
    EXPECT_EQ(stored().first().fields.value(q("description")), Value(q("x")));
    EXPECT_EQ(input(WorkOrderField::Description)->text(), q("x more"));
    // The reset is all or nothing: one edited field keeps the others too, so the user isn't left
    // with a half-empty form.
    EXPECT_EQ(input(WorkOrderField::Name)->text(), q("x"));

    m_store->setHeld(false);
    submit();
    // The edited form differs from what was stored, so it becomes a second document instead of
    // counting as a repeat of the first.
    EXPECT_TRUE(waitForStored(2));
}

TEST_F(WorkOrderScreenTest, AddCompletingAfterTheScreenIsGoneIsHarmless) {
    m_store->setHeld(true);
    fillAll();
    submit();
    openScreen();  // another visit replaces the screen mid-add
    m_store->releaseAll();
    // The write still goes through after its screen was deleted; only the completion has nobody
    // left to report to.
    EXPECT_TRUE(waitForStored(1));
    // The event loop keeps running here so that a late completion gets its chance to touch the
    // deleted screen or fill the new one.
    EXPECT_FALSE(korvane::testing::happensWithin(
        [&] { return !input(WorkOrderField::Name)->text().isEmpty(); }));
}

TEST_F(WorkOrderScreenTest, NewVisitStartsEmptyWithToday) {
    m_store->setHeld(true);
    fillAll(q("old"));
    choose("departmentDropdown", q("Civil"));
    QTest::mouseClick(dateBox(), Qt::LeftButton);
    m_picker.answer(QDate(2010, 5, 6));
    submit();  // with the store held back nothing completes
    openScreen();

    for (const auto& f : WorkOrderController::fields()) {
        EXPECT_EQ(input(f.field)->text(), QString());
        EXPECT_TRUE(message(f.field)->isHidden());
    }
    EXPECT_EQ(dropdown("departmentDropdown")->currentText(), q("Electrical"));
    EXPECT_EQ(dropdown("priorityDropdown")->currentText(), q("Medium"));
    // A new visit drops the picked date as well, unlike the reset after a success, which keeps it.
    EXPECT_EQ(dateBox()->date(), QDate::currentDate());
    m_store->releaseAll();  // the first visit's add, held until now
}

// A wheel turned over the form scrolls it; a drop-down it passes over keeps
// its value unless it has the focus.
TEST_F(WorkOrderScreenTest, WheelScrollsTheFormPastAnUnfocusedDropdown) {
    // At a height of 300 the form doesn't fit, which gives the scroll bar a range. The window must
    // really be shown for the layout, the scrolling and the focus to behave as in use.
    m_window.resize(500, 300);
    m_window.show();
    m_screen->resize(m_window.size());
    m_screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    auto* scroll = m_screen->findChild<QScrollArea*>(q("workOrderScroll"));
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the form must be taller than the window";
    auto* priority = dropdown("priorityDropdown");
    auto* department = dropdown("departmentDropdown");
    const auto wheelDown = [](QWidget* over) {
        const QPointF at = QRectF(over->rect()).center();
        // An angle of -120 is one notch of an ordinary wheel, turned towards the user.
        QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // `QApplication` passes a wheel event that a widget ignores on to its parent, and so up to
        // the scroll area. That is how the form can scroll under an unfocused drop-down.
        QApplication::sendEvent(over, &wheel);
    };
    for (QComboBox* box : {priority, department}) {
        SCOPED_TRACE(box->objectName().toStdString());
        scroll->ensureWidgetVisible(box);
        // Bringing the box into view may leave the bar at its very end, where a turn down could
        // not raise the value. With a maximum of 200 it would start from 199 at most, so some
        // movement is left to see.
        bar->setValue(qMin(bar->value(), bar->maximum() - 1));
        const QString before = box->currentText();
        const int scrolled = bar->value();
        wheelDown(box);
        EXPECT_EQ(box->currentText(), before);
        EXPECT_GT(bar->value(), scrolled) << "the form scrolls";
        EXPECT_FALSE(box->hasFocus()) << "the wheel gives no focus";
    }

    // Focused, the drop-down takes the wheel as any drop-down does.
    m_window.activateWindow();
    priority->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return priority->hasFocus(); }));
    scroll->ensureWidgetVisible(priority);
    const int scrolled = bar->value();
    wheelDown(priority);
    // One notch down moves from the default "Medium" to the next entry, "Low". The box uses up the
    // event, so the form must stay where it is.
    EXPECT_EQ(priority->currentText(), q("Low"));
    EXPECT_EQ(bar->value(), scrolled);
}

// The stored document read back through the embedded store: nine text keys.
TEST(WorkOrderInEmbeddedStore, ReadsBackTheTenTextKeys) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto backend = store::openLocalBackend(dir.filePath(q("korvane.db")));
    ASSERT_TRUE(backend) << backend.error().text().toStdString();
    store::Firestore::installForTesting(*backend);
    {
        WorkOrderController form;
        for (const auto& f : WorkOrderController::fields()) form.setText(f.field, f.label);
        form.setDepartment(q("Civil"));
        form.setRequestDate(QDate(2024, 2, 29));
        form.submit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.text(WorkOrderField::Name).isEmpty(); }));
    }
    auto read =
        store::Firestore::instance().value()->collection(q("workorder")).orderBy(q("requestDdate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.isFinished(); }));
    const auto docs = read.result();
    store::Firestore::resetForTesting();
    ASSERT_TRUE(docs) << docs.error().text().toStdString();
    ASSERT_EQ(docs->size(), 1);
    const Fields expected{
        {q("requestorName"), Value(q("Name"))},
        {q("requestorDepartment"), Value(q("Civil"))},
        {q("equipmentName"), Value(q("Equipment"))},
        {q("equipmentID"), Value(q("ID"))},
        {q("workOrderType"), Value(q("Work Type"))},
        {q("priority"), Value(q("Medium"))},
        {q("description"), Value(q("Work descripton"))},
        {q("resources"), Value(q("Resources"))},
        {q("requestDdate"), Value(q("2024-02-29"))},
        {q("status"), Value(q("Open"))},
    };
    EXPECT_EQ(docs->first().fields(), expected);
}

TEST(WorkOrderWithoutStore, SubmitReportsTheStoreIsNotOpen) {
    // The installed store is global, so it is cleared here rather than counting on what an earlier
    // test left.
    store::Firestore::resetForTesting();
    QWidget window;
    auto* bar = new MessageBar(&window);
    auto* screen = new WorkOrderScreen(&window);
    // With a field left empty the submit would stop at the field messages and never get as far as
    // the store.
    for (auto* edit : screen->findChildren<QLineEdit*>()) QTest::keyClicks(edit, q("x"));
    QTest::mouseClick(screen->findChild<QPushButton*>(q("submitButton")), Qt::LeftButton);
    // Read without waiting: with no store there is nothing to wait for, and the failure is
    // reported during the click.
    EXPECT_EQ(bar->kind(), MessageBar::Kind::Failure);
    EXPECT_TRUE(bar->text().startsWith(q("Failed to submit work order: ")));
    EXPECT_TRUE(bar->text().contains(q("hasn't been initialized")));
}

}  // namespace
