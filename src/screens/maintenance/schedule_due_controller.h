#pragma once

#include <QDate>
#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

#include "core/due_date.h"
#include "core/search_filter.h"
#include "store/collection_reference.h"

namespace korvane::screens {

// When the schedules are due, by task ID, without widgets: read from the
// `maintenance` collection (the schedules with a frequency, as the list
// shows them) on request, judged on a worker. The list's rows carry neither
// `last_done` nor anything else that is not a column, so the marks look the
// row's task ID up here.
class ScheduleDueController : public QObject {
    Q_OBJECT
public:
    // Opens the `maintenance` collection of the process-wide store; without
    // one nothing is known and nothing is marked.
    explicit ScheduleDueController(QObject* parent = nullptr);

    // Reads again; a read asked for while one runs follows it.
    void refresh();
    // Where the schedules with that task ID stand: the one needing work
    // soonest (never done first). Nothing before the first read or for an
    // unknown task ID.
    std::optional<core::DueState> dueOf(const QString& taskId) const;
    // The row's overdue text ("Never done", "Overdue since <day>"), or nothing.
    std::optional<QString> markOf(const core::Row& row) const;

    // Tests: the day overdue is measured against (default: today).
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }
    QDate today() const { return m_today(); }

signals:
    void dueChanged();

private:
    void start();

    std::optional<store::CollectionReference> m_collection;
    QHash<QString, core::DueState> m_due;
    bool m_reading = false;
    bool m_again = false;
    std::function<QDate()> m_today;
};

}  // namespace korvane::screens
