#include "screens/maintenance/schedule_days_controller.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <numeric>

#include "core/guarded_then.h"
#include "core/release_on_worker.h"
#include "screens/maintenance/schedule_columns.h"
#include "store/display_row.h"
#include "store/store_instance.h"

namespace korvane::screens {

namespace {

const QString& frequencyKey() { return scheduleKeys().at(1); }

// What a schedule's days are worked out from, in this order: its task ID,
// last done day and frequency.
const QStringList& dayKeys() {
    static const QStringList keys{scheduleKeys().at(0), lastDoneKey(), frequencyKey()};
    return keys;
}

// Which of two states of one task ID needs work sooner.
bool sooner(const core::DueState& a, const core::DueState& b) {
    if (a.overdue != b.overdue) return a.overdue;
    if (!a.lastDone || !b.lastDone) return !a.lastDone && b.lastDone;
    if (!a.nextDue || !b.nextDue) return a.nextDue.has_value();
    return *a.nextDue < *b.nextDue;
}

// A schedule's row: its document id, and its task ID as the order key.
core::EntryTexts textsOf(QByteArrayView id, QByteArrayView taskId) {
    return core::EntryTexts::of(id, taskId, {});
}

}  // namespace

ScheduleDaysController::ScheduleDaysController(QObject* parent)
    : ScheduleDaysController(std::nullopt, {}, parent) {
    if (const auto store = store::Firestore::instance())
        m_schedules = (*store)->collection(QStringLiteral("maintenance"));
    else
        m_openError = store.error();
}

ScheduleDaysController::ScheduleDaysController(std::optional<store::CollectionReference> schedules,
                                               store::StoreError openError, QObject* parent)
    : QObject(parent),
      m_schedules(std::move(schedules)),
      m_openError(std::move(openError)),
      m_today([] { return QDate::currentDate(); }) {}

ScheduleDaysController::Days ScheduleDaysController::daysOf(const QString& lastDone,
                                                            const QString& frequency) {
    const core::DueState due = core::dueState(lastDone, frequency, QDate());
    // A day of a four-digit year, or a year after it, is well inside 32 bits.
    const auto julian = [](const std::optional<QDate>& day) {
        return day ? qint32(day->toJulianDay()) : kNoDay;
    };
    return {julian(due.lastDone), julian(due.nextDue)};
}

// The schedules of a set, made one by one by `each(block, rows, days)` in
// the set's order, then put in task ID order (ties by document id).
template <typename Each>
ScheduleDaysController::Known ScheduleDaysController::inTaskOrder(qsizetype count, Each each) {
    core::RowBlock block;
    QList<core::RowBlock::Handle> made;
    QList<Days> days;
    made.reserve(count);
    days.reserve(count);
    each(block, made, days);
    QList<qsizetype> order(made.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const auto x = made.at(a), y = made.at(b);
        return core::rowBefore(false, block.key(x), block.id(x), block.key(y), block.id(y));
    });
    Known known;
    QList<core::RowBlock::Handle> rows;
    rows.reserve(order.size());
    known.days.reserve(order.size());
    for (const qsizetype i : order) {
        rows.append(made.at(i));
        known.days.append(days.at(i));
    }
    known.rows =
        std::make_shared<core::SearchableRows>(std::move(block), std::move(rows), QList<qint64>());
    return known;
}

ScheduleDaysController::Known ScheduleDaysController::knownOf(store::ListedSet listed) {
    return inTaskOrder(listed.rows.size(), [&](auto& block, auto& made, auto& days) {
        for (const auto row : std::as_const(listed.rows)) {
            days.append(daysOf(QString::fromUtf8(listed.block.cell(row, 1)),
                               QString::fromUtf8(listed.block.cell(row, 2))));
            made.append(block.add(textsOf(listed.block.id(row), listed.block.cell(row, 0))));
        }
    });
}

ScheduleDaysController::Known ScheduleDaysController::knownOf(
    const QList<store::DocumentData>& documents) {
    return inTaskOrder(documents.size(), [&](auto& block, auto& made, auto& days) {
        for (const auto& document : documents) {
            const core::Row texts = store::displayRow(document.fields, dayKeys(), nullptr);
            days.append(daysOf(texts.at(1), texts.at(2)));
            made.append(block.add(textsOf(document.id.toUtf8(), texts.at(0).toUtf8())));
        }
    });
}

core::DueState ScheduleDaysController::stateOf(const Days& days) const {
    core::DueState state;
    state.lastDone =
        days.lastDone == kNoDay ? std::nullopt : std::optional(QDate::fromJulianDay(days.lastDone));
    state.nextDue =
        days.nextDue == kNoDay ? std::nullopt : std::optional(QDate::fromJulianDay(days.nextDue));
    state.overdue = !state.lastDone || (state.nextDue && *state.nextDue < m_today());
    return state;
}

void ScheduleDaysController::refresh() {
    if (!m_schedules) {
        failed(m_openError);
        return;
    }
    if (m_listening) {
        emit changed();  // the same schedules; the day may be a new one
        return;
    }
    follow();
}

void ScheduleDaysController::follow() {
    store::ListenCallbacks callbacks;
    const QPointer<ScheduleDaysController> self(this);
    // 100,000 schedules take longer than a frame to judge: a worker does,
    // from the rows of the texts needed when the store can give them.
    const auto judge = [self](auto make) {
        self->m_building = true;
        core::thenGuarded(QtConcurrent::run(std::move(make)), self.data(), [self](Known known) {
            self->m_building = false;
            self->take(std::move(known));
            for (const auto& early : std::exchange(self->m_early, {})) self->apply(early);
            emit self->changed();
        });
    };
    callbacks.rowKeys = dayKeys();
    callbacks.rows = [self, judge](store::ListedSet listed) {
        if (!self) return core::releaseOnWorker(std::move(listed));
        judge([listed = std::make_shared<store::ListedSet>(std::move(listed))]() mutable {
            Known known = knownOf(std::move(*listed));
            listed.reset();
            return known;
        });
    };
    callbacks.snapshot = [self, judge](QList<store::DocumentData> documents) {
        if (!self) return core::releaseOnWorker(std::move(documents));
        judge([documents = std::move(documents)]() mutable {
            Known known = knownOf(documents);
            documents = {};
            return known;
        });
    };
    callbacks.changes = [self](QList<store::DocumentChange> changes) {
        if (!self) return;
        if (self->m_building) {
            self->m_early.append(std::move(changes));
            return;
        }
        self->apply(changes);
        emit self->changed();
    };
    callbacks.status = [self](const store::ListenStatus& status) {
        if (!self || status.state == store::ListenStatus::State::Connected) return;
        if (status.state == store::ListenStatus::State::Retrying) {
            // Before the set: the figure says why it waits; the query keeps
            // trying and its set clears it. After: what was known stays.
            if (!self->m_known)
                self->failed(status.reason.value_or(store::StoreError{
                    store::StatusCode::Unavailable, QStringLiteral("not connected")}));
            return;
        }
        self->failed(status.reason.value_or(store::StoreError{store::StatusCode::Unknown, {}}));
        // The next refresh follows again; the query ends after this call.
        QMetaObject::invokeMethod(
            self.data(), [self] { self->m_listening.reset(); }, Qt::QueuedConnection);
    };
    m_listening = m_schedules->listen(frequencyKey(), std::move(callbacks));
}

void ScheduleDaysController::take(Known known) {
    core::releaseOnWorker(std::exchange(m_schedulesKnown, std::move(known)));
    m_known = true;
    m_failure.reset();
}

void ScheduleDaysController::apply(const QList<store::DocumentChange>& changes) {
    core::SearchableRows& rows = *m_schedulesKnown.rows;
    QList<Days>& days = m_schedulesKnown.days;
    for (const auto& change : changes) {
        const QByteArray id = change.document.id.toUtf8();
        if (const auto at = rows.positionOf(id, 0, false)) {
            rows.remove(*at);
            days.remove(*at);
        }
        if (change.kind == store::DocumentChange::Kind::Removed) continue;
        const core::Row texts = store::displayRow(change.document.fields, dayKeys(), nullptr);
        const QByteArray taskId = texts.at(0).toUtf8();
        const qsizetype at = rows.lowerBound(0, taskId, id, false);
        rows.insert(at, textsOf(id, taskId), 0);
        days.insert(at, daysOf(texts.at(1), texts.at(2)));
    }
    core::compactWhenWasteful(m_schedulesKnown.rows);
}

void ScheduleDaysController::failed(const store::StoreError& error) {
    // What was known stays for the marks; the figure says why it is missing.
    m_failure = error;
    emit changed();
}

qint64 ScheduleDaysController::overdueCount() const {
    // Overdue: never done, or due before today.
    const qint64 today = m_today().toJulianDay();
    qint64 n = 0;
    for (const Days& days : m_schedulesKnown.days)
        if (days.lastDone == kNoDay || (days.nextDue != kNoDay && days.nextDue < today)) ++n;
    return n;
}

std::optional<core::DueState> ScheduleDaysController::dueOf(const QString& taskId) const {
    if (!m_schedulesKnown.rows) return std::nullopt;
    const core::SearchableRows& rows = *m_schedulesKnown.rows;
    const QByteArray task = taskId.toUtf8();
    std::optional<core::DueState> soonest;
    for (qsizetype at = rows.lowerBound(0, task, {}, false);
         at < rows.size() && rows.key(at) == task; ++at) {
        const core::DueState state = stateOf(m_schedulesKnown.days.at(at));
        if (!soonest || sooner(state, *soonest)) soonest = state;
    }
    return soonest;
}

std::optional<QString> ScheduleDaysController::markOf(const core::Row& row) const {
    if (row.isEmpty()) return std::nullopt;
    const auto due = dueOf(row.first());
    return due ? due->overdueText() : std::nullopt;
}

}  // namespace korvane::screens
