#pragma once

#include "ui/list_frame.h"

namespace korvane::screens {

class SchedulesController;

// The dashboard's "Maintenance Schedules" tab: a search input over a
// read-only table of the schedules, "Loading..." while no read has delivered.
class SchedulesScreen : public ui::ListFrame {
    Q_OBJECT
public:
    explicit SchedulesScreen(QWidget* parent = nullptr);

    SchedulesController* controller() const { return m_controller; }

private:
    SchedulesController* m_controller;
};

}  // namespace korvane::screens
