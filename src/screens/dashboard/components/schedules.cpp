#include "screens/dashboard/components/schedules.h"

#include <QVBoxLayout>

#include "screens/dashboard/components/schedules_controller.h"
#include "ui/list_frame.h"
#include "ui/ruled_table.h"

namespace korvane::screens {

SchedulesScreen::SchedulesScreen(QWidget* parent)
    : QWidget(parent), m_controller(new SchedulesController(this)) {
    setObjectName(QStringLiteral("schedulesScreen"));
    auto* frame = new ui::ListFrame(m_controller, QStringLiteral("schedules"), {}, this);
    frame->table()->setAccessibleName(QStringLiteral("Maintenance Schedules"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

}  // namespace korvane::screens
