/*
 * Sets up the schedules tab by giving the shared list frame a SchedulesController and keeping a
 * typed pointer to it.
 */
#include "screens/dashboard/components/schedules.h"

#include "screens/dashboard/components/schedules_controller.h"
#include "ui/ruled_table.h"

namespace korvane::screens {

// The base is built first, so listController() can be called here.
SchedulesScreen::SchedulesScreen(QWidget* parent)
    : ui::ListFrame(new SchedulesController, QStringLiteral("schedules"), {}, parent),
      m_controller(qobject_cast<SchedulesController*>(listController())) {
    setObjectName(QStringLiteral("schedulesScreen"));
    table()->setAccessibleName(QStringLiteral("Maintenance Schedules"));
}

}  // namespace korvane::screens
