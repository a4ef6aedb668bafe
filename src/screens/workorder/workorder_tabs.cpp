#include "screens/workorder/workorder_tabs.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "screens/workorder/requests_screen.h"
#include "screens/workorder/workorder_screen.h"

namespace korvane::screens {

WorkOrderTabs::WorkOrderTabs(QWidget* parent)
    : QWidget(parent),
      m_tabs(new QTabWidget(this)),
      m_form(new WorkOrderScreen),
      m_requests(new RequestsScreen) {
    setObjectName(QStringLiteral("workOrderTabs"));
    m_tabs->setObjectName(QStringLiteral("workOrderTabBar"));
    m_tabs->setAccessibleName(QStringLiteral("Work Order"));
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(m_form, QStringLiteral("New Request"));
    m_tabs->addTab(m_requests, QStringLiteral("Requests"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
}

}  // namespace korvane::screens
