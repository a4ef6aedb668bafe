#pragma once

#include <QDate>
#include <QObject>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "core/due_date.h"
#include "core/search_filter.h"
#include "core/searchable_rows.h"
#include "store/collection_reference.h"

namespace korvane::screens {

// When each schedule was last done and is due next, without widgets: the
// schedules the list shows (those with a frequency) of `maintenance`,
// followed live (the whole set once, then only what changes, which is what a
// store that bills reads charges for). A set is judged on a worker.
//
// The list's rows carry nothing that is not a column, so the table's marks
// and the details dialog look a row's task ID up here: by the texts the list
// shows (a task ID, last done day or frequency that is no text counts as its
// display text, as in the list).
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
    static constexpr qint32 kNoDay = std::numeric_limits<qint32>::min();
    // What matters of one schedule, whatever the day: its days as Julian day
    // numbers, kNoDay for none.
    struct Days {
        qint32 lastDone = kNoDay;
        qint32 nextDue = kNoDay;
    };
    // The schedules known, by task ID then document id: each a row of
    // `rows` whose id is its document's and whose order key is its task ID,
    // its days at the same place in `days`. A million take some 80 MB.
    struct Known {
        std::shared_ptr<core::SearchableRows> rows;
        QList<Days> days;
    };
    // From the texts a schedule's task ID, last done day and frequency show.
    static Days daysOf(const QString& lastDone, const QString& frequency);
    template <typename Each>
    static Known inTaskOrder(qsizetype count, Each each);
    static Known knownOf(store::ListedSet listed);
    static Known knownOf(const QList<store::DocumentData>& documents);
    core::DueState stateOf(const Days& days) const;
    void follow();
    void take(Known known);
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
    Known m_schedulesKnown;
};

}  // namespace korvane::screens
