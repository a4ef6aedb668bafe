#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;

namespace korvane::ui {
class RuledTable;
class SearchField;
}  // namespace korvane::ui

namespace korvane::screens {

class SchedulesController;

// The dashboard's "Maintenance Schedules" tab: a search input over a
// read-only table of the schedules, "Loading..." while no read has delivered.
class SchedulesScreen : public QWidget {
    Q_OBJECT
public:
    explicit SchedulesScreen(QWidget* parent = nullptr);

    SchedulesController* controller() const { return m_controller; }

private:
    void showRows();

    SchedulesController* m_controller;
    ui::SearchField* m_search;
    QStackedWidget* m_body;
    QLabel* m_loading;
    ui::RuledTable* m_table;
};

}  // namespace korvane::screens
