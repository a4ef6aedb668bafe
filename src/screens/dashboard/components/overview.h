#pragma once

#include <QList>
#include <QWidget>

class QLabel;

namespace korvane::screens {

class BarChart;
class OverviewController;

// The dashboard's first tab: a blue panel of key figures counted by the
// store, a line under it for figures that could not be read, and bar charts
// of schedules and work orders by status. The figures are read while the tab
// shows (OverviewController).
class OverViewScreen : public QWidget {
    Q_OBJECT
public:
    explicit OverViewScreen(QWidget* parent = nullptr);

    OverviewController* controller() const { return m_controller; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showFigures();

    OverviewController* m_controller;
    QList<QLabel*> m_lines;
    QLabel* m_problems;
    BarChart* m_schedules;
    BarChart* m_workOrders;
};

}  // namespace korvane::screens
