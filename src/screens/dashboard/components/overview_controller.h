#pragma once

#include <QDate>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "store/collection_reference.h"
#include "store/store_error.h"
#include "store/value.h"

namespace korvane::screens {

class ScheduleDaysController;

// One bar of a chart: what it counts and how many.
struct ChartBar {
    QString label;
    qint64 count = 0;
    bool operator==(const ChartBar&) const = default;
};

// A bar chart's state: nothing yet, its bars, or why it could not be read.
struct ChartData {
    QString title;
    bool ready = false;
    QList<ChartBar> bars;
    QString failure;  // set when the chart could not be read
    // Read, and no record counted: the chart says "No records yet".
    bool empty() const;
};

// The overview's figures and charts, counted by the store (aggregations),
// without widgets. Reads when it becomes active and again every minute
// while it stays active; a read that lands after a newer one started is
// dropped. Until a figure's first value arrives it reads "…"; a figure that
// cannot be read reads "—" and says why in problems(), while the others show.
class OverviewController : public QObject {
    Q_OBJECT
public:
    enum Figure {
        TotalWorkOrders,
        OpenWorkOrders,
        InventoryLevels,
        MaintenanceSchedules,
        OverdueSchedules,
    };
    static constexpr int kFigureCount = 5;
    static constexpr std::chrono::milliseconds kRefreshInterval{60'000};

    // Uses the process-wide store; without one every figure fails with its error.
    explicit OverviewController(QObject* parent = nullptr);

    // While active the figures are read again every kRefreshInterval;
    // becoming active reads them at once.
    void setActive(bool active);
    bool isActive() const { return m_timer.isActive(); }
    // Starts a new read of every figure and chart.
    void refresh();

    // "Total Work Orders: 1,234" with the locale's thousands separator.
    QString lineText(Figure figure) const;
    // One line per reason why figures or charts could not be read, naming them.
    QStringList problems() const;
    // Maintenance schedules by status (the schedule form's choices; any
    // other status or none counts as "Other", shown only when there is one)
    // and work orders by status (a request without a status, or with another
    // one, is open).
    ChartData schedulesChart() const;
    ChartData workOrdersChart() const;

    // Tests: the day overdue is measured against (default: today).
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

signals:
    void changed();

private:
    using Count = std::optional<store::StoreResult<qint64>>;
    template <typename T>
    void track(QFuture<store::StoreResult<T>> future,
               std::function<void(store::StoreResult<T>)> keep);

    // Held for the controller's life, as a list screen holds its collection.
    std::optional<store::CollectionReference> m_workOrderRecords, m_inventoryRecords,
        m_scheduleRecords;
    store::StoreError m_openError;  // why they are missing
    Count m_workOrders, m_workOrdersDone, m_workOrdersInProgress;
    Count m_schedules;
    ScheduleDaysController* m_overdue;
    std::optional<store::StoreResult<store::Value>> m_inventory;
    QList<Count> m_schedulesByStatus;
    int m_generation = 0;
    QTimer m_timer;
    std::function<QDate()> m_today;
};

}  // namespace korvane::screens
