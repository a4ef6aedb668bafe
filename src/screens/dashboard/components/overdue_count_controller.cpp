#include "screens/dashboard/components/overdue_count_controller.h"

#include <QtConcurrent/QtConcurrentRun>

#include "core/due_date.h"
#include "core/guarded_then.h"
#include "screens/maintenance/schedule_columns.h"

namespace korvane::screens {

namespace {

QString textOf(const store::Fields& fields, const QString& key) {
    const store::Value v = fields.value(key);
    return v.isString() ? v.toString() : QString();
}

}  // namespace

OverdueCountController::OverdueCountController(std::optional<store::CollectionReference> schedules,
                                               store::StoreError openError,
                                               std::function<QDate()> today, QObject* parent)
    : QObject(parent),
      m_schedules(std::move(schedules)),
      m_openError(std::move(openError)),
      m_today(std::move(today)) {}

OverdueCountController::OverdueFrom OverdueCountController::overdueFrom(
    const store::Fields& fields) {
    const QString frequency = textOf(fields, scheduleKeys().at(1));
    const core::DueState due = core::dueState(textOf(fields, lastDoneKey()), frequency, QDate());
    if (!due.lastDone) return QDate(1, 1, 1);  // never done: overdue from the start
    if (!due.nextDue) return std::nullopt;
    return due.nextDue->addDays(1);  // due on the day itself, overdue the day after
}

void OverdueCountController::refresh() {
    if (m_live) {
        // A new day can make more of them overdue.
        if (!m_building) recount();
        return;
    }
    if (!m_listening) {
        follow();
        return;
    }
    read();
}

void OverdueCountController::follow() {
    if (!m_schedules) {
        m_count = std::unexpected(m_openError);
        emit changed();
        return;
    }
    store::ListenCallbacks callbacks;
    const QPointer<OverdueCountController> self(this);
    callbacks.snapshot = [self](QList<store::DocumentData> documents) {
        if (!self) return;
        self->m_live = true;
        self->m_building = true;
        // 100,000 schedules take longer than a frame to judge.
        core::thenGuarded(QtConcurrent::run([documents = std::move(documents)]() mutable {
                              Judged judged;
                              judged.reserve(documents.size());
                              for (const auto& d : documents)
                                  judged.insert(d.id, overdueFrom(d.fields));
                              documents = {};
                              return judged;
                          }),
                          self.data(), [self](const Judged& judged) {
                              self->m_judged = judged;
                              self->m_building = false;
                              for (const auto& early : std::exchange(self->m_early, {}))
                                  self->apply(early);
                              self->recount();
                          });
    };
    callbacks.changes = [self](QList<store::DocumentChange> changes) {
        if (!self) return;
        if (self->m_building) {
            self->m_early.append(std::move(changes));
            return;
        }
        self->apply(changes);
        self->recount();
    };
    callbacks.status = [self](const store::ListenStatus& status) {
        if (!self || status.state != store::ListenStatus::State::Failed) return;
        // A store that cannot follow is read instead, now and at each refresh.
        if (!self->m_live && status.reason &&
            status.reason->code == store::StatusCode::Unimplemented) {
            self->read();
            return;
        }
        self->m_live = false;
        self->m_judged.clear();
        self->m_count = std::unexpected(
            status.reason.value_or(store::StoreError{store::StatusCode::Unknown, {}}));
        emit self->changed();
        // The next refresh follows again; the query ends after this call.
        QMetaObject::invokeMethod(
            self.data(), [self] { self->m_listening.reset(); }, Qt::QueuedConnection);
    };
    m_listening = m_schedules->listen(scheduleKeys().at(1), std::move(callbacks));
}

void OverdueCountController::read() {
    if (!m_schedules) {
        m_count = std::unexpected(m_openError);
        emit changed();
        return;
    }
    const int number = ++m_reads;
    auto counted = m_schedules->orderBy(scheduleKeys().at(1))
                       .then(QtFuture::Launch::Async,
                             [today = m_today()](const store::StoreResult<store::Documents>& docs)
                                 -> store::StoreResult<qint64> {
                                 if (!docs) return std::unexpected(docs.error());
                                 qint64 n = 0;
                                 for (const auto& d : *docs) {
                                     const auto from = overdueFrom(d.fields());
                                     if (from && *from <= today) ++n;
                                 }
                                 return n;
                             });
    core::thenGuarded(std::move(counted), this,
                      [this, number](const store::StoreResult<qint64>& n) {
                          if (number != m_reads) return;  // a newer read runs
                          m_count = n;
                          emit changed();
                      });
}

void OverdueCountController::apply(const QList<store::DocumentChange>& changes) {
    for (const auto& change : changes) {
        if (change.kind == store::DocumentChange::Kind::Removed)
            m_judged.remove(change.document.id);
        else
            m_judged.insert(change.document.id, overdueFrom(change.document.fields));
    }
}

void OverdueCountController::recount() {
    const QDate today = m_today();
    qint64 n = 0;
    for (const OverdueFrom& from : std::as_const(m_judged))
        if (from && *from <= today) ++n;
    m_count = n;
    emit changed();
}

}  // namespace korvane::screens
