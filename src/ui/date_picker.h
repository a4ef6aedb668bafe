#pragma once

#include <QDate>
#include <functional>
#include <optional>

class QWidget;

namespace korvane::ui {

// What a date picker is asked for: the day it starts on and the first and
// last day that may be chosen.
struct DatePickRequest {
    QDate initial;
    QDate first;
    QDate last;
};

// The calendar date picker, behind a small interface so tests can answer it.
// pick() returns at once; `done` runs later with the chosen day, or with
// nothing when the picker was cancelled or dismissed.
class DatePicker {
public:
    using Done = std::function<void(std::optional<QDate>)>;

    virtual ~DatePicker() = default;
    virtual void pick(QWidget* parent, const DatePickRequest& request, Done done) = 0;

    // The picker in use: the modal calendar dialog unless a test installed its own.
    static DatePicker& current();
    // Tests: answer the picker themselves; nullptr restores the calendar dialog.
    // The caller keeps ownership.
    static void installForTesting(DatePicker* picker);
};

// The production picker: a modal dialog around a calendar, opened with open().
class CalendarDatePicker : public DatePicker {
public:
    void pick(QWidget* parent, const DatePickRequest& request, Done done) override;
};

}  // namespace korvane::ui
