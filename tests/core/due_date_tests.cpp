#include <gtest/gtest.h>

#include "core/due_date.h"
#include "support/qt_printers.h"

using namespace korvane::core;

namespace {

QDate day(const char* text) { return QDate::fromString(QString::fromLatin1(text), Qt::ISODate); }

TEST(DueDate, NextDueAddsTheFrequencysPeriod) {
    const struct {
        const char* lastDone;
        const char* frequency;
        const char* nextDue;  // nullptr: none
    } cases[] = {
        {"2027-01-04", "Hourly", "2027-01-05"},  {"2027-12-31", "Daily", "2028-01-01"},
        {"2027-12-28", "Weekly", "2028-01-04"},  {"2027-01-15", "Monthly", "2027-02-15"},
        {"2027-01-31", "Monthly", "2027-02-28"},  // no 31 February: its last day
        {"2028-01-31", "Monthly", "2028-02-29"},  // a leap year's February
        {"2027-03-31", "Monthly", "2027-04-30"}, {"2027-12-31", "Monthly", "2028-01-31"},
        {"2028-02-29", "Yearly", "2029-02-28"},  {"2027-06-01", "Yearly", "2028-06-01"},
        {"2027-06-01", "Fortnightly", nullptr},  {"2027-06-01", "daily", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lastDone) + " " + c.frequency);
        const auto next = nextDueDate(day(c.lastDone), QString::fromLatin1(c.frequency));
        if (c.nextDue)
            EXPECT_EQ(next, day(c.nextDue));
        else
            EXPECT_FALSE(next.has_value());
    }
}

TEST(DueDate, OverdueOnlyWhenNeverDoneOrDueBeforeToday) {
    const QDate today = day("2027-03-01");
    const struct {
        const char* lastDone;
        const char* frequency;
        const char* mark;  // nullptr: not overdue
        const char* lastText;
        const char* nextText;
    } cases[] = {
        {"", "Daily", "Never done", "Not done yet", "Now"},
        {"yesterday", "Daily", "Never done", "Not done yet", "Now"},
        {"2027-2-28", "Daily", "Never done", "Not done yet", "Now"},
        {"2027-02-28", "Daily", nullptr, "2027-02-28", "2027-03-01"},  // due today
        {"2027-02-27", "Daily", "Overdue since 2027-02-28", "2027-02-27", "2027-02-28"},
        {"2027-01-31", "Monthly", "Overdue since 2027-02-28", "2027-01-31", "2027-02-28"},
        {"2027-02-01", "Monthly", nullptr, "2027-02-01", "2027-03-01"},
        {"2020-01-01", "Sometimes", nullptr, "2020-01-01", "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lastDone) + " " + c.frequency);
        const DueState s =
            dueState(QString::fromLatin1(c.lastDone), QString::fromLatin1(c.frequency), today);
        EXPECT_EQ(s.overdue, c.mark != nullptr);
        EXPECT_EQ(s.overdueText().value_or(QString()),
                  c.mark ? QString::fromLatin1(c.mark) : QString());
        EXPECT_EQ(s.lastDoneText(), QString::fromLatin1(c.lastText));
        EXPECT_EQ(s.nextDueText(), QString::fromLatin1(c.nextText));
    }
}

}  // namespace
