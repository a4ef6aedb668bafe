#pragma once

#include <QDate>
#include <QHash>
#include <QMultiHash>
#include <QObject>
#include <functional>
#include <optional>

#include "core/due_date.h"
#include "core/search_filter.h"
#include "store/collection_reference.h"

namespace korvane::screens {

// When each schedule was last done and is due next, without widgets: the
// schedules the list shows (those with a frequency) of `maintenance`,
// followed live (the whole set once, then only what changes, which is what a
// store that bills reads charges for). A set is judged on a worker.
//
// The list's rows carry nothing that is not a column, so the table's marks
// and the details dialog look a row's task ID up here.
class ScheduleDaysController : public QObject {
    Q_OBJECT
public:
    // Uses the process-wide store's `maintenance` collection.
    explicit ScheduleDaysController(QObject* parent = nullptr);
    // `schedules` is the `maintenance` collection; without one, failure()
    // gives `openError`.
    ScheduleDaysController(std::optional<store::CollectionReference> schedules,
                           store::StoreError openError, QObject* parent = nullptr);

    // The first call starts following the schedules, as does the first
    // after the query failed for good; others only tell changed(), for a
    // new day.
    void refresh();

    // The schedules' set has arrived.
    bool isKnown() const { return m_known; }
    // Why the schedules could not be followed (or, before their set, why it
    // has not come yet); nothing while they are.
    const std::optional<store::StoreError>& failure() const { return m_failure; }

    // Never done, or due before `today`.
    qint64 overdueCount() const;
    // Where the schedules with that task ID stand: the one needing work
    // soonest (never done first). Nothing for a task ID not known.
    std::optional<core::DueState> dueOf(const QString& taskId) const;
    // The row's overdue text ("Never done", "Overdue since <day>"), or nothing.
    std::optional<QString> markOf(const core::Row& row) const;

    // The day overdue is measured against: today unless a test says otherwise.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }
    QDate today() const { return m_today(); }

signals:
    void changed();

private:
    // What matters of one schedule, whatever the day.
    struct Days {
        QString taskId;
        std::optional<QDate> lastDone;
        std::optional<QDate> nextDue;
    };
    using ById = QHash<QString, Days>;
    static Days daysOf(const store::Fields& fields);
    core::DueState stateOf(const Days& days) const;
    void follow();
    void take(ById days);
    void apply(const QList<store::DocumentChange>& changes);
    void failed(const store::StoreError& error);

    std::optional<store::CollectionReference> m_schedules;
    store::StoreError m_openError;
    std::function<QDate()> m_today;
    store::Listening m_listening;
    bool m_building = false;                      // a set is being judged on a worker
    QList<QList<store::DocumentChange>> m_early;  // changes that came meanwhile
    bool m_known = false;
    std::optional<store::StoreError> m_failure;
    ById m_days;                            // by document id
    QMultiHash<QString, QString> m_byTask;  // task ID -> document ids
};

}  // namespace korvane::screens
