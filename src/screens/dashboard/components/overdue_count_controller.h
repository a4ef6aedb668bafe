#pragma once

#include <QDate>
#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

#include "store/collection_reference.h"

namespace korvane::screens {

// How many schedules are overdue, without widgets. Whether one is depends on
// its own frequency and last day done, which no count of the store can ask,
// so the schedules the list shows (those with a frequency) are looked at
// one by one: followed live where the store can (the whole set once, then
// only what changes, which is what a store that bills reads charges for),
// otherwise read again at every refresh(). The set is judged on a worker.
class OverdueCountController : public QObject {
    Q_OBJECT
public:
    // `schedules` is the `maintenance` collection; without one, the count
    // fails with `openError`.
    OverdueCountController(std::optional<store::CollectionReference> schedules,
                           store::StoreError openError, std::function<QDate()> today,
                           QObject* parent = nullptr);

    // Starts following the schedules, or reads them when the store cannot
    // follow them; while following, counts again against today.
    void refresh();
    // Nothing until the first count; then the count or why there is none.
    const std::optional<store::StoreResult<qint64>>& count() const { return m_count; }

signals:
    void changed();

private:
    // When a schedule becomes overdue: nothing when it never will (an
    // unknown frequency); the earliest day for one never done.
    using OverdueFrom = std::optional<QDate>;
    using Judged = QHash<QString, OverdueFrom>;
    static OverdueFrom overdueFrom(const store::Fields& fields);
    void follow();
    void read();
    void recount();
    void apply(const QList<store::DocumentChange>& changes);

    std::optional<store::CollectionReference> m_schedules;
    store::StoreError m_openError;
    std::function<QDate()> m_today;
    store::Listening m_listening;
    bool m_live = false;                          // following; false: reading at each refresh
    bool m_building = false;                      // a set is being judged on a worker
    QList<QList<store::DocumentChange>> m_early;  // changes that came meanwhile
    Judged m_judged;                              // by document id, while following
    int m_reads = 0;                              // the newest read's number
    std::optional<store::StoreResult<qint64>> m_count;
};

}  // namespace korvane::screens
