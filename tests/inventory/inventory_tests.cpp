#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include "screens/inventory/inventory_controller.h"
#include "screens/inventory/inventory_screen.h"
#include "store/local/local_backend.h"
#include "store/store_instance.h"
#include "support/fake_backend.h"
#include "support/lost_update_check.h"
#include "support/qt_printers.h"
#include "support/quiet_wait.h"
#include "support/screen_window.h"
#include "ui/dialog_inputs.h"
#include "ui/message_bar.h"
#include "ui/modal_dialog.h"
#include "ui/ruled_table.h"

using namespace korvane;
using core::MessageKind;
using core::Row;
using korvane::testing::child;
using korvane::testing::ScreenWindow;
using korvane::testing::shownDialog;
using screens::InventoryController;
using screens::InventoryScreen;

namespace {

const QString kInventory = QStringLiteral("inventory");
const QString kAssetId = QStringLiteral("asset_id");
const QString kQuantity = QStringLiteral("quantity");

// The serial number is derived from the asset id, so "A1" gives "SN-A1". The manufacturer and
// description are the same for each item.
store::Fields item(const QString& assetId, const QString& type, qint64 quantity) {
    return {{kAssetId, assetId},
            {QStringLiteral("equipment_type"), type},
            {QStringLiteral("manufacturer"), QStringLiteral("Acme")},
            {QStringLiteral("serial_number"), QStringLiteral("SN-") + assetId},
            {kQuantity, quantity},
            {QStringLiteral("description"), QStringLiteral("spare")}};
}

// The screen inside a window with a message bar, as the main window holds
// it, over the embedded store in a temporary folder.
class InventoryScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        auto backend = store::openLocalBackend(m_dir.filePath(QStringLiteral("korvane.db")));
        ASSERT_TRUE(backend) << backend.error().text().toStdString();
        m_store = *backend;
        store::Firestore::installForTesting(m_store);
    }
    void TearDown() override {
        // The window goes first, so the screen and its controller are destroyed while the store is
        // still installed.
        m_window.reset();
        store::Firestore::resetForTesting();
    }

    void put(const store::Fields& fields) {
        // Writes to the store directly, past the screen, so a test can prepare documents without
        // depending on the dialogs.
        auto added = m_store->add(kInventory, fields);
        ASSERT_TRUE(QTest::qWaitFor([&] { return added.isFinished(); }));
        ASSERT_TRUE(added.result().has_value());
    }
    // The stored documents, by id.
    QList<store::Fields> stored() {
        // Ordered by asset id, so a document that lacks this key is not in the result. The order
        // is also what lets a test compare two lists item by item.
        auto read = m_store->orderedRead(kInventory, kAssetId);
        EXPECT_TRUE(QTest::qWaitFor([&] { return read.isFinished(); }));
        QList<store::Fields> all;
        const auto result = read.result();
        if (result)
            for (const auto& d : *result) all.append(d.fields);
        return all;
    }
    // Gives one quantity for each document with exactly this asset id, so an empty list means that
    // no such document exists. The comparison respects case: "a1" and "A1" are different items.
    QList<qint64> quantitiesOf(const QString& assetId) {
        QList<qint64> found;
        for (const auto& f : stored())
            if (f.value(kAssetId) == store::Value(assetId))
                found.append(f.value(kQuantity).toInteger());
        return found;
    }

    // Items put before this call are found by the first read. The call returns once the table is
    // visible, and a test that needs a certain number of rows still waits for that number.
    void open() {
        m_window = std::make_unique<ScreenWindow>();
        // The window is the screen's parent and owns it, so the plain pointers kept here are valid
        // only while the window lives.
        m_screen = m_window->hold(new InventoryScreen(m_window.get()));
        m_bar = m_window->bar();
        m_table = child<ui::RuledTable>(m_screen, "inventoryTable");
        ASSERT_TRUE(m_table);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->isVisible(); }));
    }
    // Starts a read and gives it a short time without promising that it has landed, so callers
    // wait for the rows they expect.
    void reload() {
        m_screen->controller()->refresh();
        processPending();
    }
    static void processPending() {
        // Several short waits instead of one let work that posts further work get through a few
        // rounds.
        for (int i = 0; i < 5; ++i) QTest::qWait(2);
    }
    // The first entry is the header's title unless a search has filtered the header out.
    QStringList column(int c) const {
        QStringList texts;
        for (const auto& row : m_table->rowModel()->rows()) texts.append(row.value(c));
        return texts;
    }
    void clickCell(int row, int column) { korvane::testing::clickCell(m_table, row, column); }
    // The dialog is destroyed some time after it closes. The QPointer turns null then, which the
    // tests use as the sign that it has finished.
    QPointer<ui::ModalDialog> dialog(const char* name) { return shownDialog(m_screen, name); }
    void showMessage(const QString& text, MessageKind kind) {
        // The visibility and the text are awaited together, so an earlier message that is still
        // showing does not satisfy the check.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_bar->isVisible() && m_bar->text() == text; }))
            << m_bar->text().toStdString();
        EXPECT_EQ(m_bar->kind(), kind);
        // Hidden again so that the next call has to see a newly shown message, even when the text
        // is the same.
        m_bar->hide();
    }

    // Declared first and so destroyed last, after the store handle that works on a file inside it.
    QTemporaryDir m_dir;
    std::shared_ptr<store::Backend> m_store;
    std::unique_ptr<ScreenWindow> m_window;
    InventoryScreen* m_screen = nullptr;
    ui::MessageBar* m_bar = nullptr;
    ui::RuledTable* m_table = nullptr;
};

TEST_F(InventoryScreenTest, EmptyCollectionShowsTheHeaderRowWithDeleteAndEdit) {
    open();
    EXPECT_EQ(child<QLabel>(m_screen, "appBarTitle")->text(), QStringLiteral("Inventory Schedule"));
    EXPECT_EQ(child<QToolButton>(m_screen, "addButton")->accessibleName(), QStringLiteral("Add"));
    EXPECT_EQ(child<QToolButton>(m_screen, "refreshButton")->accessibleName(),
              QStringLiteral("Refresh"));
    const auto* model = m_table->rowModel();
    ASSERT_EQ(model->rowCount(), 1);
    // Six text columns, then Delete at index 6 and Edit at index 7. The clicks in the other tests
    // rely on these two positions.
    ASSERT_EQ(model->columnCount(), 8);
    EXPECT_EQ(model->rows()[0], InventoryController::headerRow());
    // The button cells are recognized by their accessible text, which is also what a screen reader
    // announces.
    EXPECT_EQ(model->index(0, 6).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Delete"));
    EXPECT_EQ(model->index(0, 7).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Edit"));
}

TEST_F(InventoryScreenTest, ListsByEquipmentTypeAndLeavesOutItemsWithoutIt) {
    // Stored before the belt but expected after it, because the list is ordered by equipment type
    // and not by asset id or by time of storing.
    put(item(QStringLiteral("P2"), QStringLiteral("Pump"), 4));
    put(item(QStringLiteral("B1"), QStringLiteral("Belt"), -2));
    auto untyped = item(QStringLiteral("X9"), {}, 1);
    // The key is removed altogether, since an empty text would still count as a type and be
    // listed.
    untyped.remove(QStringLiteral("equipment_type"));
    put(untyped);
    put({{QStringLiteral("equipment_type"), QStringLiteral("Valve")}});  // no other key
    open();
    // The header, B1, P2 and the valve without an asset id. X9 is left out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 4; }));
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("Asset ID"), QStringLiteral("B1"),
                                      QStringLiteral("P2"), QString()}));
    EXPECT_EQ(m_table->rowModel()->rows()[1],
              (Row{QStringLiteral("B1"), QStringLiteral("Belt"), QStringLiteral("Acme"),
                   QStringLiteral("SN-B1"), QStringLiteral("-2"), QStringLiteral("spare")}));
    // Keys missing from the document show as empty cells, the quantity included: it is not shown
    // as 0 here.
    EXPECT_EQ(m_table->rowModel()->rows()[3], (Row{{}, QStringLiteral("Valve"), {}, {}, {}, {}}));

    // The item without a quantity opens the update dialog with 0.
    clickCell(3, 7);
    auto update = dialog("updateQuantityDialog");
    ASSERT_TRUE(update);
    EXPECT_EQ(child<QLineEdit>(update, "newQuantityInput")->text(), QStringLiteral("0"));
    update->reject();
}

// One record damaged in the store's file leaves the rest of the list showing.
TEST_F(InventoryScreenTest, ADamagedRecordLeavesTheRestOfTheListShowing) {
    // Each put waits for its write to finish, so the items are stored in this order and the second
    // one is A2.
    for (const char* id : {"A1", "A2", "A3"})
        put(item(QString::fromLatin1(id), QStringLiteral("Pump"), 1));
    {
        sqlite3* db = nullptr;
        // Opens the same file over a connection of its own, past the store. In the update, substr
        // counts from 1: the first 20 bytes are kept, byte 21 becomes zero and the rest follows
        // from byte 22, so the record keeps its length.
        ASSERT_EQ(
            sqlite3_open(QFile::encodeName(m_dir.filePath(QStringLiteral("korvane.db"))), &db),
            SQLITE_OK);
        // One byte inside the middle item's record changed.
        const int rc = sqlite3_exec(db,
                                    "UPDATE documents SET fields = substr(fields, 1, 20) || "
                                    "x'00' || substr(fields, 22) WHERE doc = 2",
                                    nullptr, nullptr, nullptr);
        // Closed before the result is asserted, because a failing ASSERT leaves the function and
        // would keep the connection open.
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK);
    }
    open();
    // The header and the two intact items.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 3; }))
        << m_table->rowModel()->rowCount();
    // Items of one equipment type come in the order of their random ids.
    QStringList assets = column(0);
    // Starts behind the header, which has to stay in front, and puts the rest into an order that
    // does not depend on the ids.
    std::sort(assets.begin() + 1, assets.end());
    EXPECT_EQ(assets, (QStringList{QStringLiteral("Asset ID"), QStringLiteral("A1"),
                                   QStringLiteral("A3")}));
}

TEST_F(InventoryScreenTest, AnEmptyAddDialogStoresFiveEmptyTextsAndQuantityZero) {
    open();
    auto* add = child<QToolButton>(m_screen, "addButton");
    QTest::mouseClick(add, Qt::LeftButton);
    QPointer<ui::ModalDialog> first = dialog("addInventoryDialog");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Add Inventory Item"));
    QTest::keyClicks(child<QLineEdit>(first, "assetIdInput"), QStringLiteral("typed"));
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));  // outside: like Cancel
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));

    QTest::mouseClick(add, Qt::LeftButton);
    QPointer<ui::ModalDialog> second = dialog("addInventoryDialog");
    ASSERT_TRUE(second);
    for (const char* name : {"assetIdInput", "equipmentTypeInput", "manufacturerInput",
                             "serialNumberInput", "quantityInput"})
        EXPECT_TRUE(child<QLineEdit>(second, name)->text().isEmpty()) << name;
    EXPECT_TRUE(child<ui::GrowingTextEdit>(second, "descriptionInput")->text().isEmpty());
    QTest::mouseClick(child<QPushButton>(second, "saveButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }));
    showMessage(QStringLiteral("Inventory item added successfully"), MessageKind::Info);

    const store::Fields expected{{kAssetId, QString()},
                                 {QStringLiteral("equipment_type"), QString()},
                                 {QStringLiteral("manufacturer"), QString()},
                                 {QStringLiteral("serial_number"), QString()},
                                 {kQuantity, qint64(0)},
                                 {QStringLiteral("description"), QString()}};
    ASSERT_EQ(stored().size(), 1);
    EXPECT_TRUE(stored()[0] == expected);
    EXPECT_TRUE(stored()[0].value(kQuantity).isInteger());
    // Shows as soon as the store has it, without a read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 2; }));
    EXPECT_EQ(m_table->rowModel()->rows()[1], (core::Row{QString(), QString(), QString(), QString(),
                                                         QStringLiteral("0"), QString()}));
}

TEST_F(InventoryScreenTest, TextsAreStoredAsTypedAndTheDescriptionGrowsWithItsLines) {
    open();
    m_screen->_showAddPopupScreen();
    auto add = dialog("addInventoryDialog");
    ASSERT_TRUE(add);
    // The blanks at both ends are part of the test: unlike a quantity, a text is stored without
    // trimming.
    QTest::keyClicks(child<QLineEdit>(add, "assetIdInput"), QStringLiteral(" A 1 "));
    QTest::keyClicks(child<QLineEdit>(add, "equipmentTypeInput"), QStringLiteral("Pump "));
    auto* description = child<ui::GrowingTextEdit>(add, "descriptionInput");
    // Taken before any typing, as the height to compare with once there are three lines.
    const int oneLine = description->height();
    QTest::keyClicks(description, QStringLiteral("line one"));
    // In this input Return starts a new line, whereas in the quantity input of the update dialog
    // it saves.
    QTest::keyClick(description, Qt::Key_Return);
    QTest::keyClicks(description, QStringLiteral("two"));
    QTest::keyClick(description, Qt::Key_Return);
    QTest::keyClicks(description, QStringLiteral("three"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return description->height() > oneLine; }));
    QTest::mouseClick(child<QPushButton>(add, "saveButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return add.isNull(); }));

    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0].value(kAssetId), store::Value(QStringLiteral(" A 1 ")));
    EXPECT_EQ(stored()[0].value(QStringLiteral("equipment_type")),
              store::Value(QStringLiteral("Pump ")));
    EXPECT_EQ(stored()[0].value(QStringLiteral("description")),
              store::Value(QStringLiteral("line one\ntwo\nthree")));
}

TEST_F(InventoryScreenTest, QuantityTextsAreStoredAsWholeNumbersOrRefused) {
    // Used without a screen, so the refusals below come from the controller itself and not from a
    // dialog's check.
    InventoryController controller;
    const QList<std::pair<QString, std::optional<qint64>>> cases{
        {QStringLiteral(" 12 "), 12},
        {QStringLiteral("-3"), -3},
        {QStringLiteral("0x1F"), 31},
        {QStringLiteral("twelve"), std::nullopt},
        {QStringLiteral("2.5"), std::nullopt},
        {QStringLiteral("1e3"), std::nullopt},
        {QStringLiteral("Grease gun, 2 filters"), std::nullopt},
        {QStringLiteral("99999999999999999999"), std::nullopt},
    };
    for (const auto& [typed, expected] : cases) {
        screens::InventoryForm form;
        // The typed text also serves as the asset id. Each case can then look up its own document,
        // and a refused one shows up as an empty list.
        form.assetId = typed;
        form.quantity = typed;
        // An empty message stands for an accepted text. The message and the write have to agree on
        // each text, which is why both are checked in the same round.
        EXPECT_EQ(InventoryController::quantityMessage(typed),
                  expected ? QString() : QStringLiteral("Enter a whole number"));
        auto added = controller.addItem(form);
        ASSERT_TRUE(QTest::qWaitFor([&] { return added.isFinished(); }));
        EXPECT_EQ(added.result(), expected.has_value()) << typed.toStdString();
        // For example "0x1F" must leave one document with 31, and "2.5" must leave none.
        EXPECT_EQ(quantitiesOf(typed), expected ? QList<qint64>{*expected} : QList<qint64>{})
            << typed.toStdString();
    }
}

// Save with a text that is no whole number: the dialog stays, says under its
// input what to fix and writes nothing; the next edit clears the message.
TEST_F(InventoryScreenTest, BothDialogsRefuseAQuantityThatIsNoWholeNumber) {
    put(item(QStringLiteral("A1"), QStringLiteral("Belt"), 4));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 2; }));
    // Each entry names a dialog, its quantity input and the call that opens it, so both dialogs go
    // through the same steps.
    const QList<std::tuple<const char*, const char*, std::function<void()>>> dialogs{
        {"addInventoryDialog", "quantityInput", [&] { m_screen->_showAddPopupScreen(); }},
        {"updateQuantityDialog", "newQuantityInput",
         [&] { m_screen->_showUpdatePopupScreen(QStringLiteral("A1"), 4); }},
    };
    for (const auto& [name, inputName, show] : dialogs) {
        const auto before = stored();
        show();
        QPointer<ui::ModalDialog> d = dialog(name);
        ASSERT_TRUE(d) << name;
        auto* input = child<QLineEdit>(d, inputName);
        // The label's name is built from the input's, as in "quantityInputMessage". The temporary
        // byte array lives until the call has returned, so the pointer into it stays valid.
        auto* message = child<QLabel>(d, (QByteArray(inputName) + "Message").constData());
        for (const char* typed : {"ten", "2.5"}) {
            input->setText(QString::fromUtf8(typed));
            QTest::mouseClick(child<QPushButton>(d, "saveButton"), Qt::LeftButton);
            // Gives a dialog that wrongly closes or writes the time to do so before the checks.
            processPending();
            EXPECT_TRUE(d->isVisible()) << name << ' ' << typed;
            EXPECT_TRUE(message->isVisible()) << name << ' ' << typed;
            EXPECT_EQ(message->text(), QStringLiteral("Enter a whole number")) << name;
            // The refused text stays in the input, so the user can correct it instead of typing it
            // again.
            EXPECT_EQ(input->text(), QString::fromUtf8(typed)) << name;
        }
        EXPECT_FALSE(m_bar->isVisible()) << name;  // nothing claimed success
        EXPECT_EQ(stored(), before) << name;

        input->setText(QStringLiteral("7"));
        // The message goes away with the edit alone, before the next Save.
        EXPECT_FALSE(message->isVisible()) << name;
        QTest::keyClick(input, Qt::Key_Return);  // Save
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.isNull(); })) << name;
        // Saving has shown a success message. It is hidden because the next dialog's round checks
        // that the bar is not visible.
        m_bar->hide();
    }
    // The add stored 7 under an empty asset id; the update set A1 to 7.
    EXPECT_EQ(quantitiesOf(QString()), QList<qint64>{7});
    EXPECT_EQ(quantitiesOf(QStringLiteral("A1")), QList<qint64>{7});
}

TEST_F(InventoryScreenTest, ItemsSharingAnAssetIdAreUpdatedAndDeletedTogether) {
    put(item(QStringLiteral("A1"), QStringLiteral("Belt"), 1));
    put(item(QStringLiteral("A1"), QStringLiteral("Pump"), 2));
    put(item(QStringLiteral("a1"), QStringLiteral("Valve"), 3));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 4; }));

    // Edit on the second A1 row writes the new quantity to both.
    clickCell(2, 7);
    QPointer<ui::ModalDialog> update = dialog("updateQuantityDialog");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->windowTitle(), QStringLiteral("Update Quantity"));
    EXPECT_EQ(child<QLabel>(update, "assetIdLine")->text(), QStringLiteral("Asset ID: A1"));
    auto* input = child<QLineEdit>(update, "newQuantityInput");
    EXPECT_EQ(input->text(), QStringLiteral("2"));
    input->setText(QStringLiteral("9"));
    QTest::keyClick(input, Qt::Key_Return);  // Save
    ASSERT_TRUE(QTest::qWaitFor([&] { return update.isNull(); }));
    showMessage(QStringLiteral("Inventory item quantity updated successfully"), MessageKind::Info);
    EXPECT_EQ(quantitiesOf(QStringLiteral("A1")), (QList<qint64>{9, 9}));
    EXPECT_EQ(quantitiesOf(QStringLiteral("a1")), QList<qint64>{3});
    // The new quantity shows in both rows, without a read.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return column(4).mid(1, 2) == QStringList{QStringLiteral("9"), QStringLiteral("9")};
    }));

    clickCell(1, 6);  // delete on the first A1 row
    showMessage(QStringLiteral("Inventory item deleted successfully"), MessageKind::Info);
    EXPECT_TRUE(quantitiesOf(QStringLiteral("A1")).isEmpty());
    EXPECT_EQ(quantitiesOf(QStringLiteral("a1")), QList<qint64>{3});
    // Both rows go as soon as the store has it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 2; }));
    EXPECT_EQ(column(0).value(1), QStringLiteral("a1"));
}

// The column titles name no record, though one may carry the same texts.
TEST_F(InventoryScreenTest, TheHeaderRowsButtonsActOnNoRecord) {
    // This item carries the header's first title as its asset id. If a button on the header row
    // were treated like one on a data row, it would find this item.
    put(item(QStringLiteral("Asset ID"), QStringLiteral("Belt"), 5));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 2; }));
    ASSERT_EQ(m_table->rowModel()->rows()[0], InventoryController::headerRow());

    clickCell(0, 7);
    clickCell(0, 6);
    m_table->setFocus();
    // A text cell in the header row, so the two keys are tried as row actions and not as presses
    // on a button cell.
    m_table->setCurrentIndex(m_table->model()->index(0, 1));
    QTest::keyClick(m_table, Qt::Key_Return);
    QTest::keyClick(m_table, Qt::Key_Delete);
    // That nothing happens cannot be awaited as an event, so the test watches for a while for a
    // message or a dialog and expects neither.
    EXPECT_FALSE(korvane::testing::happensWithin(
        [&] { return m_bar->isVisible() || m_screen->findChild<ui::ModalDialog*>() != nullptr; }));
    EXPECT_EQ(quantitiesOf(QStringLiteral("Asset ID")), QList<qint64>{5});
}

// Someone else deleted the item while its dialog was open: its row goes
// from the table, and the dialog's Save finds nothing and says so instead of
// reporting success; so does a delete of it.
TEST_F(InventoryScreenTest, AnItemDeletedMeanwhileIsReportedNotFound) {
    put(item(QStringLiteral("A1"), QStringLiteral("Belt"), 5));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 2; }));
    clickCell(1, 7);
    QPointer<ui::ModalDialog> update = dialog("updateQuantityDialog");
    ASSERT_TRUE(update);

    auto all = m_store->orderedRead(kInventory, kAssetId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return all.isFinished(); }));
    const auto documents = all.result();
    ASSERT_TRUE(documents.has_value());
    for (const auto& d : *documents) {
        auto gone = m_store->remove(kInventory, d.id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isFinished(); }));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->rowModel()->rowCount() == 1; }));
    const QString notFound =
        QStringLiteral("No inventory item with Asset ID \"A1\" was found; nothing was changed");

    child<QLineEdit>(update, "newQuantityInput")->setText(QStringLiteral("9"));
    QTest::mouseClick(child<QPushButton>(update, "saveButton"), Qt::LeftButton);
    showMessage(notFound, MessageKind::Failure);
    update->reject();

    m_screen->controller()->deleteItems(QStringLiteral("A1"));
    showMessage(notFound, MessageKind::Failure);
    EXPECT_FALSE(m_bar->actionButton()->isVisibleTo(m_bar));
    EXPECT_TRUE(stored().isEmpty());
}

// Keys act on the row that has the keyboard, in a narrowed and sorted list,
// and keep to it when the list is read again underneath.
TEST_F(InventoryScreenTest, EnterAndDeleteActOnTheFocusedRowAndCtrlZUndoes) {
    put(item(QStringLiteral("A1"), QStringLiteral("Pump"), 1));
    put(item(QStringLiteral("B2"), QStringLiteral("Belt"), 2));
    put(item(QStringLiteral("C3"), QStringLiteral("Pump"), 3));
    put(item(QStringLiteral("D4"), QStringLiteral("Valve"), 4));
    const auto before = [&] {
        auto read = m_store->orderedRead(kInventory, kAssetId);
        EXPECT_TRUE(QTest::qWaitFor([&] { return read.isFinished(); }));
        return *read.result();
    }();
    open();
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    auto* search = child<QLineEdit>(m_screen, "inventorySearch");
    QTest::keyClicks(search, QStringLiteral("pump"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_screen->controller()->isReading(); }));
    ASSERT_EQ(column(0).size(), 2);
    const QString second = column(0)[1];

    // Down into the rows, down once more, along to the delete cell.
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(m_table, Qt::Key_Down);
    for (int i = 0; i < 6; ++i) QTest::keyClick(m_table, Qt::Key_Right);
    ASSERT_EQ(m_table->currentIndex().row(), 1);
    ASSERT_EQ(m_table->currentIndex().column(), 6);
    // The list is read again while the cell has the keyboard.
    QTest::keyClick(m_table, Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_screen->controller()->isReading(); }));
    processPending();
    ASSERT_EQ(m_table->currentIndex().row(), 1);

    m_table->setCurrentIndex(m_table->model()->index(1, 2));
    QTest::keyClick(m_table, Qt::Key_Return);
    QPointer<ui::ModalDialog> update = dialog("updateQuantityDialog");
    ASSERT_TRUE(update);
    EXPECT_EQ(child<QLabel>(update, "assetIdLine")->text(), QStringLiteral("Asset ID: ") + second);
    QTest::keyClick(update, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return update.isNull() && m_table->hasFocus(); }));

    QTest::keyClick(m_table, Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_bar->isVisible(); }));
    EXPECT_EQ(m_bar->text(), QStringLiteral("Inventory item deleted successfully"));
    EXPECT_EQ(m_bar->kind(), MessageKind::Info);
    EXPECT_TRUE(quantitiesOf(second).isEmpty());
    EXPECT_EQ(stored().size(), 3);
    auto* undo = m_bar->actionButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return undo->isVisible(); }));
    EXPECT_EQ(undo->accessibleName(),
              QStringLiteral("Undo: restore inventory item \"") + second + u'"');
    EXPECT_EQ(undo->text(), QStringLiteral("Undo: restore inventory item \"") + second + u'"');

    QTest::keyClick(m_table, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return m_bar->text() == QStringLiteral("Deleted inventory item restored successfully");
    }));
    EXPECT_EQ(m_bar->kind(), MessageKind::Info);
    EXPECT_FALSE(undo->isVisible());
    auto read = m_store->orderedRead(kInventory, kAssetId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.isFinished(); }));
    const auto after = *read.result();
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_TRUE(after[i].fields == before[i].fields);
    }
}

// The embedded store keeps an update time per record: a Save over a change
// made since its dialog opened asks first there too.
TEST_F(InventoryScreenTest, ASaveOverAChangeMadeMeanwhileAsksFirst) {
    korvane::testing::expectASaveOverAChangeMadeMeanwhileAsksFirst(m_store);
}

// Failures need a store that fails on demand: the in-memory double.
class InventoryFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_backend = korvane::testing::FakeBackend::make();
        store::Firestore::installForTesting(m_backend);
        // The window is a member and exists before this runs, but the screen is built after the
        // backend is installed, because it gets its data through it.
        m_screen = m_window.hold(new InventoryScreen(&m_window));
        m_bar = m_window.bar();
    }
    void TearDown() override { store::Firestore::resetForTesting(); }

    std::shared_ptr<korvane::testing::FakeBackend> m_backend;
    ScreenWindow m_window;
    InventoryScreen* m_screen = nullptr;
    ui::MessageBar* m_bar = nullptr;
};

TEST_F(InventoryFailureTest, AFailedWriteIsShownInRedAndTheDialogKeepsItsEntry) {
    using Op = korvane::testing::FakeBackend::Op;
    const store::StoreError down{store::StatusCode::PermissionDenied, QStringLiteral("down")};
    struct Case {
        const char* name;
        Op failing;
        std::function<void()> show;
        const char* dialog;
        const char* input;
        QString expected;
    };
    const QList<Case> cases{
        {"add", Op::Add, [&] { m_screen->_showAddPopupScreen(); }, "addInventoryDialog",
         "assetIdInput", QStringLiteral("Failed to add inventory item: ")},
        {"update look-up", Op::EqualityRead,
         [&] { m_screen->_showUpdatePopupScreen(QStringLiteral("A1"), 4); }, "updateQuantityDialog",
         "newQuantityInput", QStringLiteral("Failed to update inventory item quantity: ")},
    };
    m_backend->put(kInventory, item(QStringLiteral("A1"), QStringLiteral("Belt"), 4));
    for (const auto& c : cases) {
        m_backend->setFailure(c.failing, down);
        c.show();
        ui::ModalDialog* d = shownDialog(m_screen, c.dialog);
        ASSERT_TRUE(d) << c.name;
        auto* input = child<QLineEdit>(d, c.input);
        input->setText(QStringLiteral("9"));
        QTest::mouseClick(child<QPushButton>(d, "saveButton"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_bar->isVisible(); })) << c.name;
        EXPECT_EQ(m_bar->text(), c.expected + down.text()) << c.name;
        EXPECT_EQ(m_bar->kind(), MessageKind::Failure) << c.name;
        EXPECT_TRUE(d->isVisible()) << c.name;
        EXPECT_EQ(input->text(), QStringLiteral("9")) << c.name;
        d->reject();
        m_bar->hide();
        m_backend->setFailure(c.failing, std::nullopt);
    }
    EXPECT_EQ(m_backend->documents(kInventory).size(), 1);
    EXPECT_EQ(m_backend->documents(kInventory)[0].fields.value(kQuantity), store::Value(qint64(4)));
}

// A change that lands between a Save's look-up and its write is refused by
// the store (here: the double refuses it): the dialog's message says so, and
// the second Save writes.
TEST_F(InventoryFailureTest, AStoreRefusingAnOlderTimeAsksFirstToo) {
    using Op = korvane::testing::FakeBackend::Op;
    m_backend->put(kInventory, item(QStringLiteral("A1"), QStringLiteral("Belt"), 4));
    InventoryController* controller = m_screen->controller();
    const auto seen = controller->watchVersions(QStringLiteral("A1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen->size() == 1; }));
    QSignalSpy outcomes(controller, &lists::ListController::outcome);
    const auto wait = [](QFuture<bool> done) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }));
        return done.isFinished() && done.result();
    };
    m_backend->setFailure(Op::Update, store::StoreError{store::StatusCode::FailedPrecondition,
                                                        QStringLiteral("changed")});
    EXPECT_FALSE(wait(controller->updateQuantity(QStringLiteral("A1"), QStringLiteral("9"), seen)));
    ASSERT_FALSE(outcomes.isEmpty());
    EXPECT_EQ(outcomes.last().first().toString(),
              QStringLiteral("Changed by someone else since you opened it. Save again to "
                             "replace it."));
    m_backend->setFailure(Op::Update, std::nullopt);
    EXPECT_TRUE(wait(controller->updateQuantity(QStringLiteral("A1"), QStringLiteral("9"), seen)));
    EXPECT_EQ(m_backend->documents(kInventory)[0].fields.value(kQuantity), store::Value(qint64(9)));
}

}  // namespace
