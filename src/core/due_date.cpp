#include "core/due_date.h"

#include "core/day_text.h"

namespace korvane::core {

std::optional<QDate> nextDueDate(const QDate& lastDone, const QString& frequency) {
    if (!lastDone.isValid()) return std::nullopt;
    if (frequency == u"Hourly" || frequency == u"Daily") return lastDone.addDays(1);
    if (frequency == u"Weekly") return lastDone.addDays(7);
    // QDate clamps to the last day of a shorter month.
    if (frequency == u"Monthly") return lastDone.addMonths(1);
    if (frequency == u"Yearly") return lastDone.addYears(1);
    return std::nullopt;
}

DueState dueState(const QString& lastDoneText, const QString& frequency, const QDate& today) {
    DueState state;
    // Only the stored form counts; anything else reads as never done.
    const QDate day = QDate::fromString(lastDoneText, QStringLiteral("yyyy-MM-dd"));
    if (lastDoneText.size() != 10 || !day.isValid()) {
        state.overdue = true;
        return state;
    }
    state.lastDone = day;
    state.nextDue = nextDueDate(day, frequency);
    state.overdue = state.nextDue && *state.nextDue < today;
    return state;
}

QString DueState::lastDoneText() const {
    return lastDone ? dayText(*lastDone) : QStringLiteral("Not done yet");
}

QString DueState::nextDueText() const {
    if (!lastDone) return QStringLiteral("Now");
    return nextDue ? dayText(*nextDue) : QStringLiteral("Unknown");
}

std::optional<QString> DueState::overdueText() const {
    if (!overdue) return std::nullopt;
    if (!lastDone) return QStringLiteral("Never done");
    return QStringLiteral("Overdue since ") + dayText(*nextDue);
}

QString lastDoneValue(const QDate& day) { return dayText(day); }

}  // namespace korvane::core
