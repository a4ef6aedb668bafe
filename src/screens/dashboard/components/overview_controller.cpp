#include "screens/dashboard/components/overview_controller.h"

#include <QLocale>

#include "core/guarded_then.h"
#include "screens/maintenance/schedule_columns.h"
#include "screens/maintenance/schedule_days_controller.h"
#include "screens/workorder/workorder_status.h"
#include "store/store_instance.h"

namespace korvane::screens {

namespace {

using store::AggregateQuery;
using store::StoreResult;

const QString kWorkOrders = QStringLiteral("workorder");
const QString kInventory = QStringLiteral("inventory");
const QString kSchedules = QStringLiteral("maintenance");

const char* const kFigureTitles[] = {"Total Work Orders", "Open Work Orders", "Inventory Levels",
                                     "Maintenance Schedules", "Overdue Schedules"};

AggregateQuery countWhere(const QString& field, const QString& value) {
    return {AggregateQuery::Equals{field, store::Value(value)}, {}};
}

QString numberText(const store::Value& value) {
    const QLocale locale;
    if (value.isInteger()) return locale.toString(value.toInteger());
    return locale.toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
}

// A figure's state as one value: pending, failed or known.
template <typename T>
using Slot = std::optional<StoreResult<T>>;

template <typename T>
const store::StoreError* failureOf(const Slot<T>& slot) {
    return slot && !*slot ? &slot->error() : nullptr;
}

}  // namespace

bool ChartData::empty() const {
    if (!ready) return false;
    for (const ChartBar& bar : bars)
        if (bar.count != 0) return false;
    return true;
}

OverviewController::OverviewController(QObject* parent)
    : QObject(parent),
      m_schedulesByStatus(scheduleStatuses().size()),
      m_today([] { return QDate::currentDate(); }) {
    if (const auto store = store::Firestore::instance()) {
        m_workOrderRecords = (*store)->collection(kWorkOrders);
        m_inventoryRecords = (*store)->collection(kInventory);
        m_scheduleRecords = (*store)->collection(kSchedules);
    } else {
        m_openError = store.error();
    }
    m_overdue = new ScheduleDaysController(m_scheduleRecords, m_openError, this);
    m_overdue->setToday([this] { return m_today(); });
    connect(m_overdue, &ScheduleDaysController::changed, this, &OverviewController::changed);
    m_timer.setInterval(kRefreshInterval);
    connect(&m_timer, &QTimer::timeout, this, &OverviewController::refresh);
}

void OverviewController::setActive(bool active) {
    if (active == isActive()) return;
    if (!active) {
        m_timer.stop();
        return;
    }
    m_timer.start();
    refresh();
}

template <typename T>
void OverviewController::track(QFuture<StoreResult<T>> future,
                               std::function<void(StoreResult<T>)> keep) {
    core::thenGuarded(
        std::move(future), this,
        [this, generation = m_generation, keep = std::move(keep)](const StoreResult<T>& result) {
            if (generation != m_generation) return;  // a newer read runs
            keep(result);
            emit changed();
        });
}

void OverviewController::refresh() {
    ++m_generation;
    if (!m_workOrderRecords) {
        const auto failed = std::unexpected(m_openError);
        m_workOrders = m_workOrdersDone = m_workOrdersInProgress = m_schedules = failed;
        m_overdue->refresh();  // says the same
        m_inventory = failed;
        for (Count& c : m_schedulesByStatus) c = failed;
        emit changed();
        return;
    }
    const auto count = [](Count* slot) {
        return [slot](StoreResult<store::AggregateResult> r) {
            *slot = r ? StoreResult<qint64>(r->count) : std::unexpected(r.error());
        };
    };
    const auto& workOrders = *m_workOrderRecords;
    const auto& schedules = *m_scheduleRecords;
    const QString& status = workOrderStatusKey();
    track<store::AggregateResult>(workOrders.aggregate({}), count(&m_workOrders));
    track<store::AggregateResult>(workOrders.aggregate(countWhere(status, QStringLiteral("Done"))),
                                  count(&m_workOrdersDone));
    track<store::AggregateResult>(
        workOrders.aggregate(countWhere(status, QStringLiteral("In Progress"))),
        count(&m_workOrdersInProgress));
    track<store::AggregateResult>(
        m_inventoryRecords->aggregate({std::nullopt, {QStringLiteral("quantity")}}),
        [this](StoreResult<store::AggregateResult> r) {
            if (r && r->sums.size() == 1)
                m_inventory = r->sums.front();
            else if (r)
                m_inventory = store::storeError(store::StatusCode::Internal,
                                                QStringLiteral("the store gave no sum"));
            else
                m_inventory = std::unexpected(r.error());
        });
    track<store::AggregateResult>(schedules.aggregate({}), count(&m_schedules));
    for (qsizetype i = 0; i < scheduleStatuses().size(); ++i)
        track<store::AggregateResult>(
            schedules.aggregate(countWhere(QStringLiteral("status"), scheduleStatuses()[i])),
            count(&m_schedulesByStatus[i]));

    m_overdue->refresh();
}

QString OverviewController::lineText(Figure figure) const {
    QString value = QStringLiteral("…");
    const auto show = [&value](const auto& slot) {
        if (!slot) return;
        value = *slot ? numberText(store::Value(**slot)) : QStringLiteral("—");
    };
    switch (figure) {
        case TotalWorkOrders:
            show(m_workOrders);
            break;
        case OpenWorkOrders:
            if (failureOf(m_workOrders) || failureOf(m_workOrdersDone))
                value = QStringLiteral("—");
            else if (m_workOrders && m_workOrdersDone)
                value = numberText(store::Value(**m_workOrders - **m_workOrdersDone));
            break;
        case InventoryLevels:
            if (m_inventory) value = *m_inventory ? numberText(**m_inventory) : QStringLiteral("—");
            break;
        case MaintenanceSchedules:
            show(m_schedules);
            break;
        case OverdueSchedules:
            if (m_overdue->failure())
                value = QStringLiteral("—");
            else if (m_overdue->isKnown())
                value = numberText(store::Value(m_overdue->overdueCount()));
            break;
    }
    return QString::fromLatin1(kFigureTitles[figure]) + QStringLiteral(": ") + value;
}

QStringList OverviewController::problems() const {
    // Figures that failed for the same reason share one line.
    QStringList reasons;
    QList<QStringList> named;
    const auto note = [&](const store::StoreError* error, const QString& what) {
        if (!error) return;
        const QString reason = error->text();
        qsizetype at = reasons.indexOf(reason);
        if (at < 0) {
            reasons.append(reason);
            named.append(QStringList());
            at = reasons.size() - 1;
        }
        if (!named[at].contains(what)) named[at].append(what);
    };
    const auto title = [](Figure f) { return QString::fromLatin1(kFigureTitles[f]); };
    note(failureOf(m_workOrders), title(TotalWorkOrders));
    note(failureOf(m_workOrders), title(OpenWorkOrders));
    note(failureOf(m_workOrdersDone), title(OpenWorkOrders));
    note(m_inventory && !*m_inventory ? &m_inventory->error() : nullptr, title(InventoryLevels));
    note(failureOf(m_schedules), title(MaintenanceSchedules));
    note(m_overdue->failure() ? &*m_overdue->failure() : nullptr, title(OverdueSchedules));
    if (const ChartData c = schedulesChart(); !c.failure.isEmpty()) {
        for (const Count& s : m_schedulesByStatus) note(failureOf(s), c.title);
        note(failureOf(m_schedules), c.title);
    }
    if (const ChartData c = workOrdersChart(); !c.failure.isEmpty())
        for (const Count* s : {&m_workOrders, &m_workOrdersDone, &m_workOrdersInProgress})
            note(failureOf(*s), c.title);
    QStringList lines;
    for (qsizetype i = 0; i < reasons.size(); ++i)
        lines << QStringLiteral("%1 could not be read: %2")
                     .arg(QLocale().createSeparatedList(named[i]), reasons[i]);
    return lines;
}

namespace {
// A chart of one bar per label from its count, once the total and every
// count are known; the first failure among them fails the chart.
ChartData chartOf(const QString& title, const std::optional<StoreResult<qint64>>& total,
                  const QStringList& labels,
                  const QList<const std::optional<StoreResult<qint64>>*>& counts) {
    ChartData chart{title, false, {}, {}};
    QList<const std::optional<StoreResult<qint64>>*> all = counts;
    all.prepend(&total);
    for (const auto* c : all)
        if (const auto* e = failureOf(*c)) {
            chart.failure = e->text();
            return chart;
        }
    for (const auto* c : all)
        if (!*c) return chart;
    chart.ready = true;
    for (qsizetype i = 0; i < labels.size(); ++i)
        chart.bars.append(ChartBar{labels[i], ***counts[i]});
    return chart;
}
}  // namespace

ChartData OverviewController::schedulesChart() const {
    QList<const Count*> counts;
    for (const Count& c : m_schedulesByStatus) counts.append(&c);
    ChartData chart = chartOf(QStringLiteral("Maintenance Schedules by Status"), m_schedules,
                              scheduleStatuses(), counts);
    if (!chart.ready) return chart;
    qint64 other = **m_schedules;
    for (const ChartBar& bar : chart.bars) other -= bar.count;
    if (other > 0) chart.bars.append(ChartBar{QStringLiteral("Other"), other});
    return chart;
}

ChartData OverviewController::workOrdersChart() const {
    ChartData chart =
        chartOf(QStringLiteral("Work Orders by Status"), m_workOrders, workOrderStatuses().mid(1),
                {&m_workOrdersInProgress, &m_workOrdersDone});
    if (!chart.ready) return chart;
    qint64 open = **m_workOrders;
    for (const ChartBar& bar : chart.bars) open -= bar.count;
    chart.bars.prepend(ChartBar{workOrderStatuses().front(), std::max<qint64>(open, 0)});
    return chart;
}

}  // namespace korvane::screens
