#pragma once

#include <QList>
#include <QWidget>

#include "screens/dashboard/components/overview_controller.h"

class QLabel;
class QHBoxLayout;

namespace korvane::screens {

// A titled bar chart drawn with QPainter: one bar per count, its height in
// proportion to the largest, with the count above it and its label below.
// Every bar is a child of its own whose accessible name reads
// "<label>: <count>". Until the data arrives it reads "…"; a chart whose
// counts are all zero says "No records yet".
class BarChart : public QWidget {
    Q_OBJECT
public:
    explicit BarChart(QWidget* parent = nullptr);
    void setData(const ChartData& data);
    const ChartData& data() const { return m_data; }

private:
    ChartData m_data;
    QLabel* m_title;
    QLabel* m_note;  // "…", "No records yet" or why it could not be read
    QWidget* m_bars;
    QHBoxLayout* m_barLayout;
};

}  // namespace korvane::screens
