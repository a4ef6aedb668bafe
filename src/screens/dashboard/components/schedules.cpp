#include "screens/dashboard/components/schedules.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "screens/dashboard/components/schedules_controller.h"
#include "ui/ruled_table.h"
#include "ui/search_field.h"

namespace korvane::screens {

SchedulesScreen::SchedulesScreen(QWidget* parent)
    : QWidget(parent),
      m_controller(new SchedulesController(this)),
      m_search(new ui::SearchField(this)),
      m_body(new QStackedWidget(this)),
      m_loading(new QLabel(QStringLiteral("Loading..."), m_body)),
      m_table(new ui::RuledTable(int(SchedulesController::keys().size()), {}, m_body)) {
    setObjectName(QStringLiteral("schedulesScreen"));
    m_search->setObjectName(QStringLiteral("schedulesSearch"));
    m_body->setObjectName(QStringLiteral("schedulesBody"));
    m_loading->setObjectName(QStringLiteral("schedulesLoading"));
    m_loading->setAlignment(Qt::AlignCenter);
    m_table->setObjectName(QStringLiteral("schedulesTable"));
    m_table->setAccessibleName(QStringLiteral("Maintenance Schedules"));
    m_body->addWidget(m_loading);
    m_body->addWidget(m_table);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(m_search);
    layout->addWidget(m_body, 1);

    connect(m_controller, &SchedulesController::rowsChanged, this, &SchedulesScreen::showRows);
    connect(m_search, &QLineEdit::textChanged, m_controller, &SchedulesController::setSearchText);
    showRows();
    m_controller->build();
}

void SchedulesScreen::showRows() {
    if (m_controller->isLoading()) {
        m_body->setCurrentWidget(m_loading);
        m_table->setRows({});
        return;
    }
    m_table->setRows(m_controller->visibleRows());
    m_body->setCurrentWidget(m_table);
}

}  // namespace korvane::screens
