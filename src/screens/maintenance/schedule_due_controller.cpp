#include "screens/maintenance/schedule_due_controller.h"

#include "core/guarded_then.h"
#include "screens/maintenance/schedule_columns.h"
#include "store/store_instance.h"

namespace korvane::screens {

namespace {

using Due = QHash<QString, core::DueState>;

QString textOf(const store::Document& d, const QString& key) {
    const auto v = d.field(key);
    return v && v->isString() ? v->toString() : QString();
}

// Which of two states of one task ID needs work sooner.
bool sooner(const core::DueState& a, const core::DueState& b) {
    if (a.overdue != b.overdue) return a.overdue;
    if (!a.lastDone || !b.lastDone) return !a.lastDone && b.lastDone;
    if (!a.nextDue || !b.nextDue) return a.nextDue.has_value();
    return *a.nextDue < *b.nextDue;
}

}  // namespace

ScheduleDueController::ScheduleDueController(QObject* parent)
    : QObject(parent), m_today([] { return QDate::currentDate(); }) {
    if (const auto store = store::Firestore::instance())
        m_collection = (*store)->collection(QStringLiteral("maintenance"));
}

void ScheduleDueController::refresh() {
    if (m_reading) {
        m_again = true;
        return;
    }
    start();
}

void ScheduleDueController::start() {
    if (!m_collection) return;
    m_reading = true;
    auto judged =
        m_collection->orderBy(scheduleKeys().at(1))
            .then(QtFuture::Launch::Async,
                  [today = m_today()](
                      const store::StoreResult<store::Documents>& docs) -> std::optional<Due> {
                      if (!docs) return std::nullopt;
                      Due due;
                      for (const auto& d : *docs) {
                          const QString taskId = textOf(d, scheduleKeys().at(0));
                          const core::DueState state = core::dueState(
                              textOf(d, lastDoneKey()), textOf(d, scheduleKeys().at(1)), today);
                          const auto known = due.constFind(taskId);
                          if (known == due.constEnd() || sooner(state, *known))
                              due.insert(taskId, state);
                      }
                      return due;
                  });
    core::thenGuarded(std::move(judged), this, [this](const std::optional<Due>& due) {
        m_reading = false;
        // A failed read keeps what was known; the list says why it failed.
        if (due) {
            m_due = *due;
            emit dueChanged();
        }
        if (std::exchange(m_again, false)) start();
    });
}

std::optional<core::DueState> ScheduleDueController::dueOf(const QString& taskId) const {
    const auto it = m_due.constFind(taskId);
    if (it == m_due.constEnd()) return std::nullopt;
    return *it;
}

std::optional<QString> ScheduleDueController::markOf(const core::Row& row) const {
    if (row.isEmpty()) return std::nullopt;
    const auto due = dueOf(row.first());
    return due ? due->overdueText() : std::nullopt;
}

}  // namespace korvane::screens
