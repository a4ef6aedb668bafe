#include "screens/maintenance/schedule_days_controller.h"

#include <QtConcurrent/QtConcurrentRun>

#include "core/guarded_then.h"
#include "screens/maintenance/schedule_columns.h"
#include "store/store_instance.h"

namespace korvane::screens {

namespace {

QString textOf(const store::Fields& fields, const QString& key) {
    const store::Value v = fields.value(key);
    return v.isString() ? v.toString() : QString();
}

const QString& frequencyKey() { return scheduleKeys().at(1); }

// Which of two states of one task ID needs work sooner.
bool sooner(const core::DueState& a, const core::DueState& b) {
    if (a.overdue != b.overdue) return a.overdue;
    if (!a.lastDone || !b.lastDone) return !a.lastDone && b.lastDone;
    if (!a.nextDue || !b.nextDue) return a.nextDue.has_value();
    return *a.nextDue < *b.nextDue;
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

ScheduleDaysController::Days ScheduleDaysController::daysOf(const store::Fields& fields) {
    const core::DueState due =
        core::dueState(textOf(fields, lastDoneKey()), textOf(fields, frequencyKey()), QDate());
    return {textOf(fields, scheduleKeys().at(0)), due.lastDone, due.nextDue};
}

core::DueState ScheduleDaysController::stateOf(const Days& days) const {
    core::DueState state;
    state.lastDone = days.lastDone;
    state.nextDue = days.nextDue;
    state.overdue = !days.lastDone || (days.nextDue && *days.nextDue < m_today());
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
    callbacks.snapshot = [self](QList<store::DocumentData> documents) {
        if (!self) return;
        self->m_building = true;
        // 100,000 schedules take longer than a frame to judge.
        core::thenGuarded(QtConcurrent::run([documents = std::move(documents)]() mutable {
                              ById days;
                              days.reserve(documents.size());
                              for (const auto& d : documents) days.insert(d.id, daysOf(d.fields));
                              documents = {};
                              return days;
                          }),
                          self.data(), [self](const ById& days) {
                              self->m_building = false;
                              self->take(days);
                              for (const auto& early : std::exchange(self->m_early, {}))
                                  self->apply(early);
                              emit self->changed();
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

void ScheduleDaysController::take(ById days) {
    m_days = std::move(days);
    m_byTask.clear();
    m_byTask.reserve(m_days.size());
    for (auto it = m_days.cbegin(); it != m_days.cend(); ++it)
        m_byTask.insert(it->taskId, it.key());
    m_known = true;
    m_failure.reset();
}

void ScheduleDaysController::apply(const QList<store::DocumentChange>& changes) {
    for (const auto& change : changes) {
        const QString& id = change.document.id;
        if (const auto old = m_days.constFind(id); old != m_days.constEnd())
            m_byTask.remove(old->taskId, id);
        if (change.kind == store::DocumentChange::Kind::Removed) {
            m_days.remove(id);
            continue;
        }
        const Days days = daysOf(change.document.fields);
        m_days.insert(id, days);
        m_byTask.insert(days.taskId, id);
    }
}

void ScheduleDaysController::failed(const store::StoreError& error) {
    // What was known stays for the marks; the figure says why it is missing.
    m_failure = error;
    emit changed();
}

qint64 ScheduleDaysController::overdueCount() const {
    qint64 n = 0;
    for (const Days& days : m_days)
        if (stateOf(days).overdue) ++n;
    return n;
}

std::optional<core::DueState> ScheduleDaysController::dueOf(const QString& taskId) const {
    std::optional<core::DueState> soonest;
    for (auto it = m_byTask.constFind(taskId); it != m_byTask.cend() && it.key() == taskId; ++it) {
        const core::DueState state = stateOf(m_days.value(it.value()));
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
