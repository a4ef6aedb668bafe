#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace korvane::core {

// The day a schedule is due again: `lastDone` plus its frequency's period.
// Hourly and Daily add one day (a day has no hours here), Weekly seven,
// Monthly one month (the month's last day when the day does not exist in
// it), Yearly one year (28 February for 29 February). Nothing for a
// frequency outside those five.
std::optional<QDate> nextDueDate(const QDate& lastDone, const QString& frequency);

// Where a schedule stands on `today`, from its `last_done` text
// ("yyyy-MM-dd"; empty when it was never marked done) and its frequency.
struct DueState {
    std::optional<QDate> lastDone;  // none: never done, or a text that is no date
    std::optional<QDate> nextDue;   // none: never done, or an unknown frequency
    // Never done, or due before today. Due today is not overdue.
    bool overdue = false;

    // "Not done yet" or the day as yyyy-MM-dd.
    QString lastDoneText() const;
    // "Now" when never done, the day, or "Unknown" for an unknown frequency.
    QString nextDueText() const;
    // "Never done" or "Overdue since <next due day>"; nothing when not overdue.
    std::optional<QString> overdueText() const;
};

DueState dueState(const QString& lastDoneText, const QString& frequency, const QDate& today);

// A `last_done` text as stored: yyyy-MM-dd.
QString lastDoneValue(const QDate& day);

}  // namespace korvane::core
