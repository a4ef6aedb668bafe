#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <limits>
#include <memory>

#include "lists/document_row.h"
#include "support/qt_printers.h"
#include "ui/cell_text.h"
#include "ui/dialog_inputs.h"
#include "ui/message_bar.h"
#include "ui/modal_dialog.h"
#include "ui/row_table_model.h"
#include "ui/ruled_table.h"
#include "ui/search_field.h"

using namespace korvane;
using core::Row;
using ui::RowAction;

namespace {

Row row(std::initializer_list<const char*> texts) {
    Row r;
    for (const char* t : texts) r.append(QString::fromUtf8(t));
    return r;
}

}  // namespace

// The row gets one cell per key, in the order of the keys, so its length is the same even for a
// document with no fields. The smallest 64-bit integer has to come out with all its digits, not in
// exponent form.
TEST(DocumentRow, MissingKeysAreEmptyAndValuesUseTheirDisplayText) {
    const store::Fields fields{
        {QStringLiteral("a"), QStringLiteral("text")},
        {QStringLiteral("n"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("r"), 2.5},
        {QStringLiteral("e"), QString()},
    };
    const QStringList keys{QStringLiteral("a"), QStringLiteral("missing"), QStringLiteral("n"),
                           QStringLiteral("r"), QStringLiteral("e")};
    EXPECT_EQ(lists::documentRow(fields, keys),
              row({"text", "", "-9223372036854775808", "2.5", ""}));
    EXPECT_EQ(lists::documentRow(store::Fields{}, keys), row({"", "", "", "", ""}));
}

// A table with two text columns followed by two button columns. Row 0 holds the column titles as
// an ordinary model row, and the last row is one cell short on purpose.
class RuledTableTest : public ::testing::Test {
protected:
    RuledTableTest() : table(2, {RowAction::Details, RowAction::Edit}) {
        table.resize(600, 300);
        table.setRows({row({"Task ID", "Status"}), row({"A1", "Ongoing"}), row({"B2"})});
        table.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&table));
    }

    // The point is in viewport coordinates, so events using it must be sent to table.viewport()
    // and not to the table itself.
    QPoint centreOf(int r, int c) { return table.visualRect(table.model()->index(r, c)).center(); }

    ui::RuledTable table;
};

TEST_F(RuledTableTest, ModelIsConsistentAndNamesItsButtons) {
    // The tester stays attached for the whole test and aborts on a broken model rule, so it also
    // watches the setRows({}) call further down.
    QAbstractItemModelTester tester(table.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto* model = table.rowModel();
    // Two text columns plus one column for each of the two actions.
    ASSERT_EQ(model->columnCount(), 4);
    EXPECT_EQ(model->index(1, 1).data().toString(), QStringLiteral("Ongoing"));
    EXPECT_EQ(model->index(2, 1).data().toString(), QString());  // short row
    // A button cell gives its name through the accessible text role and has no display text, as
    // the invalid value below shows.
    EXPECT_EQ(model->index(1, 2).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Details"));
    EXPECT_EQ(model->index(1, 3).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Edit"));
    EXPECT_FALSE(model->index(1, 3).data().isValid());
    EXPECT_EQ(model->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::Alignment(Qt::AlignCenter));
    // The columns come from the constructor and not from the rows, so an empty table keeps all
    // four.
    model->setRows({});
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 4);
}

TEST_F(RuledTableTest, ColumnsShareTheWidthEqually) {
    const auto* header = table.horizontalHeader();
    // The one pixel of tolerance covers widths that four does not divide: 598 pixels, for example,
    // would give sections of 149 and 150.
    for (int c = 1; c < 4; ++c) EXPECT_NEAR(header->sectionSize(c), header->sectionSize(0), 1);
    EXPECT_NEAR(header->length(), table.viewport()->width(), 1);
}

// Columns keep a readable width: first the buttons narrow, then the texts
// scroll sideways while the button columns stay pinned at the right edge and
// answer clicks for their rows.
TEST(RuledTableNarrow, TextsScrollSidewaysAndTheButtonsStayInView) {
    ui::RuledTable table(3, {RowAction::Delete, RowAction::Edit});
    QList<Row> rows;
    for (int i = 0; i < 20; ++i) rows.append(row({"Maintenance", "Frequency", "Parties"}));
    rows[1] = row({"B2", "Weekly", "Crew"});
    table.setRows(rows);
    table.resize(1000, 300);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    const auto* header = table.horizontalHeader();
    auto* pinned = table.findChild<QTableView*>(QStringLiteral("pinnedColumns"));
    ASSERT_NE(pinned, nullptr);

    const struct {
        int width;
        bool scrolls;
    } cases[] = {{1000, false},
                 {3 * ui::RuledTable::kMinTextWidth + 2 * 56 + 40, false},
                 {420, true},
                 {300, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        table.resize(c.width, 300);
        QCoreApplication::processEvents();
        const int viewport = table.viewport()->width();
        for (int col = 0; col < 3; ++col)
            EXPECT_GE(header->sectionSize(col), ui::RuledTable::kMinTextWidth) << col;
        EXPECT_EQ(table.horizontalScrollBar()->maximum() > 0, c.scrolls);
        EXPECT_EQ(pinned->isVisible(), c.scrolls);
        if (!c.scrolls) {
            EXPECT_NEAR(header->length(), viewport, 1);
            continue;
        }
        // The buttons end at the viewport's right edge, over the texts.
        const QRect edit = pinned->visualRect(pinned->model()->index(1, 4));
        EXPECT_EQ(pinned->geometry().right(), table.viewport()->geometry().right());
        EXPECT_TRUE(pinned->viewport()->rect().contains(edit));
        QSignalSpy spy(&table, &ui::RuledTable::actionTriggered);
        QTest::mouseClick(pinned->viewport(), Qt::LeftButton, {}, edit.center());
        ASSERT_EQ(spy.size(), 1);
        EXPECT_EQ(spy[0][0].value<RowAction>(), RowAction::Edit);
        EXPECT_EQ(spy[0][2].toStringList(), row({"B2", "Weekly", "Crew"}));
        // Scrolled down, the buttons follow their rows.
        table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum());
        EXPECT_EQ(pinned->verticalScrollBar()->value(), table.verticalScrollBar()->value());
        table.verticalScrollBar()->setValue(0);
    }
}

TEST_F(RuledTableTest, ButtonsAnswerClicksAndKeysWithTheirRow) {
    QSignalSpy spy(&table, &ui::RuledTable::actionTriggered);

    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, centreOf(1, 2));
    // The buttons of the title row work like the others and send the titles as the row's texts.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, centreOf(0, 3));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, centreOf(1, 0));  // text: nothing
    // Two signals from three clicks show that the click on the text cell was ignored. The check
    // must stop the test on failure, because the lines below index into the spy.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[0][0].value<RowAction>(), RowAction::Details);
    EXPECT_EQ(spy[0][1].toInt(), 1);
    EXPECT_EQ(spy[0][2].toStringList(), row({"A1", "Ongoing"}));
    EXPECT_EQ(spy[1][0].value<RowAction>(), RowAction::Edit);
    EXPECT_EQ(spy[1][2].toStringList(), row({"Task ID", "Status"}));

    // Keyboard: arrows reach the button cells, Enter and Space press them.
    table.setFocus();
    // Starting on the last text column, the first Right lands on Details in column 2 and the
    // second on Edit in column 3.
    table.setCurrentIndex(table.model()->index(2, 1));
    QTest::keyClick(&table, Qt::Key_Right);
    QTest::keyClick(&table, Qt::Key_Return);
    QTest::keyClick(&table, Qt::Key_Right);
    QTest::keyClick(&table, Qt::Key_Space);
    ASSERT_EQ(spy.size(), 4);
    EXPECT_EQ(spy[2][0].value<RowAction>(), RowAction::Details);
    EXPECT_EQ(spy[2][1].toInt(), 2);
    EXPECT_EQ(spy[3][0].value<RowAction>(), RowAction::Edit);
}

TEST_F(RuledTableTest, ACutCellShowsItsWholeTextAsToolTip) {
    const QString whole = QStringLiteral(
        "Replace the bearings of the left conveyor belt, then check the tension twice");
    // Each of the four columns gets about 150 of the table's 600 pixels, far too little for the
    // long sentence but enough for "A1".
    table.setRows({row({"A1", "Ongoing"}), Row{whole, QStringLiteral("B")}});
    // Sends the tool tip event straight to the viewport instead of hovering and waiting. An empty
    // result means that no tool tip is visible.
    const auto toolTipAt = [&](int r, int c) {
        const QPoint at = centreOf(r, c);
        QHelpEvent event(QEvent::ToolTip, at, table.viewport()->mapToGlobal(at));
        QApplication::sendEvent(table.viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The cell that fits is asked first, while no tool tip is up. In the reverse order, a tip
    // still showing from the long cell could be mistaken for this one's.
    EXPECT_EQ(toolTipAt(0, 0), QString());  // it fits: no tool tip
    EXPECT_EQ(toolTipAt(1, 0), whole);
    // Tool tips are global to the application, so this one must not linger into later tests.
    QToolTip::hideText();
}

TEST(CellText, ShortenedTextEndsInOneEllipsisAndCutsNoNumber) {
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const int line = metrics.height() + 2;
    const QString number = QStringLiteral("9223372036854775807");
    // Makes a cell one line high and just as wide as the given text, so that the cases follow the
    // font in use instead of fixed pixel counts.
    const auto wide = [&](const QString& text) {
        return QSize(metrics.horizontalAdvance(text), line);
    };
    struct Case {
        const char* name;
        QString text;
        QSize size;
        QString shown;  // empty: shortened, checked below
    };
    // Several cases aim the cut at a number. In "number just past the room" the cell is as wide as
    // "Pump " and the number, but the ellipsis no longer fits after them, so the whole number goes
    // and "Pump…" is left. In "date in a word" the room ends inside the date, which is dropped as
    // one word. A number that is alone and too wide leaves nothing but the ellipsis.
    const QList<Case> cases{
        {"fits", QStringLiteral("conveyor belt 3"), wide(QStringLiteral("conveyor belt 3 ")),
         QStringLiteral("conveyor belt 3")},
        {"numbers among words",
         QStringLiteral("Step 4 of 4 in 4 days, then 4 more"),
         wide(QStringLiteral("Step 4 of 4")),
         {}},
        {"number just past the room", QStringLiteral("Pump ") + number + QStringLiteral(" left"),
         wide(QStringLiteral("Pump ") + number), QStringLiteral("Pump\u2026")},
        {"date in a word", QStringLiteral("Due 2024-03-01 at the conveyor belt 3"),
         wide(QStringLiteral("Due 2024-03")), QStringLiteral("Due\u2026")},
        {"number alone, wider than the cell", number, wide(number.left(5)),
         QStringLiteral("\u2026")},
        {"words only",
         QStringLiteral("a description far too long for this cell"),
         wide(QStringLiteral("a description far")),
         {}},
        {"two lines",
         QStringLiteral("Inspect the conveyor belt 3 and the 12 rollers of line 4"),
         QSize(metrics.horizontalAdvance(QStringLiteral("Inspect the conveyor")), 2 * line),
         {}},
    };
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    for (const auto& c : cases) {
        const QString shown = ui::fitCellText(c.text, font, c.size);
        SCOPED_TRACE(std::string(c.name) + ": " + shown.toStdString());
        // The shortened text must itself fit the cell, with its ellipsis counted.
        EXPECT_TRUE(ui::cellTextFits(shown, font, c.size));
        // Where the cut falls in the remaining cases depends on the font, so they are checked by
        // rules instead of by an exact text.
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(shown, c.shown);
            continue;
        }
        ASSERT_EQ(shown.count(QChar(0x2026)), 1);
        ASSERT_TRUE(shown.endsWith(QChar(0x2026)));
        // The ellipsis is a single QChar, so removing one character leaves the part taken from the
        // original text.
        const QString head = shown.chopped(1);
        EXPECT_TRUE(c.text.startsWith(head));
        EXPECT_GT(head.size(), 0);
        // Every number shown is one of the text's numbers, whole, in its place.
        for (auto it = digits.globalMatch(head); it.hasNext();) {
            const auto m = it.next();
            const qsizetype end = m.capturedEnd();
            // As head is a prefix of the text, positions in both are the same and a number can
            // only be cut at its end. Were "12 rollers" cut after the "1", the character at end
            // would be "2" and the check would fail.
            EXPECT_FALSE(end < c.text.size() && c.text.at(end).isDigit()) << "number cut";
        }
    }
}

TEST(RuledTableLarge, HundredThousandRowsNeedNoWidgetPerRow) {
    ui::RuledTable table(7, {RowAction::Details, RowAction::Edit});
    table.resize(1000, 600);
    // Counted before the rows are set, to be compared once they have been painted at two scroll
    // positions.
    const int childrenBefore = int(table.findChildren<QWidget*>().size());
    QList<Row> rows;
    rows.reserve(100000);
    for (int i = 0; i < 100000; ++i) rows.append(Row(7, QString::number(i)));
    table.setRows(std::move(rows));
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum() / 2);
    table.grab();  // paints the visible slice only
    table.scrollToBottom();
    table.grab();

    EXPECT_EQ(table.model()->rowCount(), 100000);
    // One widget per button would have added 200,000 children here, two for each row.
    EXPECT_EQ(int(table.findChildren<QWidget*>().size()), childrenBefore);
    // The last row lies at the bottom pixel of the viewport, which proves that scrolling really
    // reached the end.
    EXPECT_EQ(table.rowAt(table.viewport()->height() - 1), 99999);
}

TEST(SearchField, HintAndName) {
    ui::SearchField field;
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Search"));
    EXPECT_EQ(field.accessibleName(), QStringLiteral("Search"));
    EXPECT_EQ(field.actions().size(), 1);  // the magnifier
}

// Gives the dialog tests an exposed 800 by 600 window to open over. A dialog takes its size from
// this window, so the window has to be on screen first.
class ModalDialogTest : public ::testing::Test {
protected:
    ModalDialogTest() {
        window.resize(800, 600);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A dialog with an input, Cancel and a default Save, opened over the window.
    ui::ModalDialog* openDialog() {
        auto* dialog = new ui::ModalDialog(QStringLiteral("Title"), &window);
        auto* input = new QLineEdit(dialog->contentLayout()->parentWidget());
        input->setObjectName(QStringLiteral("input"));
        dialog->contentLayout()->addWidget(input);
        auto* cancel = dialog->addButton(
            QStringLiteral("Cancel"), ui::ModalDialog::ButtonStyle::Flat, QStringLiteral("cancel"));
        auto* save = dialog->addButton(QStringLiteral("Save"), ui::ModalDialog::ButtonStyle::Raised,
                                       QStringLiteral("save"));
        // Being the default button, Save is what Enter presses while the focus is in the input.
        save->setDefault(true);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
        // open() returns at once, unlike exec(), so the test can go on to act on the dialog.
        dialog->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        input->setFocus();
        return dialog;
    }

    QWidget window;
};

TEST_F(ModalDialogTest, ClosesOnOutsideClickEscapeAndEnterAndIsGoneAfterwards) {
    struct Case {
        const char* name;
        std::function<void(ui::ModalDialog*)> act;
        QDialog::DialogCode expected;
    };
    // The point (5, 5) hits the dialog outside its panel, because the dialog is as large as the
    // window. The keys are sent to the input and not to the dialog, so these cases also show that
    // the input lets Escape and Enter through.
    const QList<Case> cases{
        {"click outside",
         [](ui::ModalDialog* d) { QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5)); },
         QDialog::Rejected},
        {"escape",
         [](ui::ModalDialog* d) {
             QTest::keyClick(d->findChild<QLineEdit*>(QStringLiteral("input")), Qt::Key_Escape);
         },
         QDialog::Rejected},
        {"enter",
         [](ui::ModalDialog* d) {
             QTest::keyClick(d->findChild<QLineEdit*>(QStringLiteral("input")), Qt::Key_Return);
         },
         QDialog::Accepted},
    };
    for (const auto& c : cases) {
        // The dialog deletes itself after closing, and a QPointer turns null then where a plain
        // pointer would dangle.
        QPointer<ui::ModalDialog> dialog = openDialog();
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->geometry().size(), window.size()) << c.name;  // covers the window
        QSignalSpy finished(dialog.data(), &QDialog::finished);
        c.act(dialog);
        ASSERT_EQ(finished.size(), 1) << c.name;
        EXPECT_EQ(finished[0][0].toInt(), c.expected) << c.name;
        // The deletion happens after the closing call has returned, so events must be processed
        // before the pointer becomes null.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); })) << c.name;
    }
}

// The window shows through the barrier, darker, with or without a compositor.
TEST_F(ModalDialogTest, BarrierDimsTheWindowBelow) {
    // A strong red, painted because of the auto-fill below, makes it possible to tell the window's
    // colour from a plain black or grey barrier.
    QPalette red = window.palette();
    red.setColor(QPalette::Window, QColor(250, 40, 40));
    window.setPalette(red);
    window.setAutoFillBackground(true);
    QPointer<ui::ModalDialog> dialog = openDialog();
    // grab() renders the dialog alone, without what the screen shows beneath it, so the red must
    // be painted by the dialog itself.
    const QColor shown = dialog->grab().toImage().pixelColor(5, 5);
    EXPECT_EQ(shown.alpha(), 255);
    EXPECT_GT(shown.red(), 60) << "not black: " << shown.name().toStdString();
    EXPECT_LT(shown.red(), 200) << "dimmed: " << shown.name().toStdString();
    // The window's red is about six times its green, and dimming with black keeps that ratio.
    // Half-strength black, for example, would give 125 and 20, which passes all the colour checks.
    EXPECT_GT(shown.red(), 2 * shown.green());
    dialog->reject();
}

// However small the window and long the texts, the panel and its buttons stay
// inside the window: a long text wraps and the content column scrolls.
TEST_F(ModalDialogTest, PanelFitsTheWindowAndItsContentScrolls) {
    // Three hundred digits with no space between them, so wrapping has to break inside a word.
    const QString longId(300, QLatin1Char('7'));
    for (const QSize size : {QSize(800, 600), QSize(480, 320)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        auto* dialog = new ui::ModalDialog(QStringLiteral("Update ") + longId, &window);
        // Tells when the dialog is gone, while the plain pointer is used for the calls made during
        // its life.
        QPointer<ui::ModalDialog> alive = dialog;
        ui::addTextLine(dialog->contentLayout(), QStringLiteral("Task ID: ") + longId,
                        QStringLiteral("taskIdLine"));
        for (int i = 0; i < 8; ++i)
            dialog->contentLayout()->addWidget(
                ui::centredInput(QStringLiteral("input%1").arg(i), dialog));
        QPushButton* save = dialog->addCancelAndSave();
        dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // Gives a widget's rectangle in dialog coordinates, however deeply it is nested, so that
        // it can be compared with the dialog's own.
        const auto placed = [&](QWidget* w) {
            return QRect(w->mapTo(dialog, QPoint()), w->size());
        };
        const auto inside = [&](QWidget* w) { return dialog->rect().contains(placed(w)); };
        // Waited for rather than checked once, since the layout may settle only after further
        // events.
        EXPECT_TRUE(QTest::qWaitFor([&] { return inside(save); })) << "Save is not cut off";
        EXPECT_TRUE(inside(dialog->panel()));
        auto* line = dialog->findChild<QLabel*>(QStringLiteral("taskIdLine"));
        EXPECT_LE(line->width(), dialog->panel()->width());
        EXPECT_GT(line->height(), 2 * line->fontMetrics().height()) << "wraps";
        // Scrolling is demanded only of the 320-pixel-high window, where eight inputs and the
        // wrapped text cannot fit.
        if (size.height() < 400) {
            auto* content = dialog->findChild<QScrollArea*>(QStringLiteral("dialogContent"));
            EXPECT_GT(content->verticalScrollBar()->maximum(), 0);
        }
        dialog->reject();
        EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }));
    }
}

TEST_F(ModalDialogTest, ClickInsideThePanelKeepsItOpen) {
    QPointer<ui::ModalDialog> dialog = openDialog();
    // The point is relative to the panel and lies near its corner, away from the controls. Such a
    // click must not count as one outside, which would close the dialog.
    QTest::mouseClick(dialog->panel(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
}

// The bar's button calls its owner once, stays beside later messages, and
// goes with its owner, so it never calls something that is gone.
TEST(MessageBarAction, CallsOnceOutlivesLaterMessagesAndGoesWithItsOwner) {
    QWidget window;
    auto* bar = new ui::MessageBar(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* button = bar->actionButton();
    int pressed = 0;
    const QKeySequence keys(Qt::CTRL | Qt::Key_Z);

    auto owner = std::make_unique<QObject>();
    bar->showMessage(QStringLiteral("deleted"));
    bar->offerAction(QStringLiteral("Undo"), keys, owner.get(), [&] { ++pressed; });
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Undo"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(bar->isVisible());  // the text keeps its time

    bar->offerAction(QStringLiteral("Undo"), keys, owner.get(), [&] { ++pressed; });
    bar->showMessage(QStringLiteral("updated"));
    EXPECT_TRUE(button->isVisible());

    bar->withdrawAction(&window);  // not the owner
    EXPECT_TRUE(button->isVisible());
    owner.reset();
    EXPECT_FALSE(button->isVisible());
    button->click();
    EXPECT_EQ(pressed, 1);
}
