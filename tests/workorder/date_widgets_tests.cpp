// The shared date pieces: the day's text and the calendar dialog itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "core/day_text.h"
#include "support/qt_printers.h"
#include "ui/date_box.h"
#include "ui/date_picker.h"

using namespace korvane::ui;

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// Years are padded to four digits at least, months and days to two. So 987 gives "0987", while
// 12345 keeps all five digits instead of being cut to fit.
TEST(DayText, ZeroFillsEveryPart) {
    const struct {
        QDate day;
        const char* text;
    } cases[] = {
        {QDate(1900, 1, 1), "1900-01-01"},
        {QDate(2026, 12, 5), "2026-12-05"},
        {QDate(987, 3, 9), "0987-03-09"},
        {QDate(12345, 10, 31), "12345-10-31"},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::core::dayText(c.day), q(c.text)) << c.text;
}

// Each test gets its own parent widget and answer record. `open` returns while the dialog is still
// up, so a test drives the dialog first and then reads what the callback left in the two members.
class CalendarDialogTest : public ::testing::Test {
protected:
    // Opens the production picker; it returns at once, the dialog stays open.
    QDialog* open(const DatePickRequest& request) {
        CalendarDatePicker().pick(&m_parent, request, [this](std::optional<QDate> day) {
            ++m_answers;
            m_answer = day;
        });
        // A closed dialog lingers until its deferred delete; take the open one.
        for (auto* d : m_parent.findChildren<QDialog*>(q("datePickerDialog")))
            if (d->isVisible()) return d;
        return nullptr;
    }
    QCalendarWidget* calendar(QDialog* dialog) {
        return dialog->findChild<QCalendarWidget*>(q("datePickerCalendar"));
    }

    QWidget m_parent;
    // Tells "no answer yet" from "answered with nothing", since `m_answer` is empty in both cases.
    // Exact counts also catch a dialog that answers twice.
    int m_answers = 0;
    std::optional<QDate> m_answer;
};

TEST_F(CalendarDialogTest, OffersOnlyTheRequestedDays) {
    auto* dialog = open({QDate(2020, 6, 15), QDate(1900, 1, 1), QDate(2024, 3, 1)});
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(m_answers, 0);
    auto* cal = calendar(dialog);
    EXPECT_EQ(cal->selectedDate(), QDate(2020, 6, 15));
    EXPECT_EQ(cal->minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(cal->maximumDate(), QDate(2024, 3, 1));
    // The checks here are bounds, not exact days, so they hold whether the calendar ignores a day
    // out of range or moves it to the nearest allowed one.
    cal->setSelectedDate(QDate(2030, 1, 1));  // refused: past the last day
    EXPECT_LE(cal->selectedDate(), QDate(2024, 3, 1));
    cal->setSelectedDate(QDate(1899, 12, 31));
    EXPECT_GE(cal->selectedDate(), QDate(1900, 1, 1));
}

// No week-number column, and the two month arrows are one glyph mirrored.
TEST_F(CalendarDialogTest, ShowsDaysOnlyWithMatchingMonthArrows) {
    auto* dialog = open({QDate(2020, 6, 15), QDate(1900, 1, 1), QDate(2024, 3, 1)});
    ASSERT_NE(dialog, nullptr);
    auto* cal = calendar(dialog);
    EXPECT_EQ(cal->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
    auto* days = cal->findChild<QTableView*>();
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(days->model()->columnCount(), 7);

    // Qt itself gives the arrow buttons these object names. They are internal to QCalendarWidget,
    // so a Qt that renames them fails the assertion below rather than crashing on a null pointer.
    auto* previous = cal->findChild<QToolButton*>(q("qt_calendar_prevmonth"));
    auto* next = cal->findChild<QToolButton*>(q("qt_calendar_nextmonth"));
    ASSERT_TRUE(previous && next);
    EXPECT_EQ(previous->iconSize(), next->iconSize());
    const QImage left = previous->icon().pixmap(previous->iconSize()).toImage();
    const QImage right = next->icon().pixmap(next->iconSize()).toImage();
    // Two null images compare equal, so without this check a pair of missing icons would pass as
    // mirrored.
    EXPECT_FALSE(right.isNull());
    // QImage equality also compares the pixel format, so both sides are brought to one format
    // before the pixels count.
    EXPECT_EQ(left.convertToFormat(QImage::Format_ARGB32),
              right.mirrored(true, false).convertToFormat(QImage::Format_ARGB32));
}

TEST_F(CalendarDialogTest, AcceptGivesTheDayCancellingGivesNothing) {
    auto* dialog = open({QDate(2020, 6, 15), QDate(1900, 1, 1), QDate(2024, 3, 1)});
    calendar(dialog)->setSelectedDate(QDate(2021, 2, 3));
    // No event loop runs between here and the checks, so the answer has to arrive within
    // `accept()` itself.
    dialog->accept();
    EXPECT_EQ(m_answers, 1);
    EXPECT_EQ(m_answer, QDate(2021, 2, 3));

    dialog = open({QDate(2020, 6, 15), QDate(1900, 1, 1), QDate(2024, 3, 1)});
    // `m_answer` still holds 2021-02-03 from the first dialog, so finding it empty proves that
    // Escape delivered an empty answer.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(m_answers, 2);
    EXPECT_EQ(m_answer, std::nullopt);

    dialog = open({QDate(2020, 6, 15), QDate(1900, 1, 1), QDate(2024, 3, 1)});
    // After Escape the answer is already empty, so here only the count going from 2 to 3 shows
    // that the click closed the dialog.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));  // beside the panel
    EXPECT_EQ(m_answers, 3);
    EXPECT_EQ(m_answer, std::nullopt);
}

}  // namespace
