#include "screens/main/screen_factory.h"

#include <QLabel>
#include <QVBoxLayout>

#include "screens/dashboard/dashboard.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/main/side_bar_entries.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/user_admin/user_management_screen.h"
#include "screens/workorder/workorder_screen.h"
#include "ui/theme.h"
#include "update/network_module.h"

namespace korvane::mainscreen {

namespace {
// An empty page with the entry's name, for an entry without a screen of its own.
QWidget* placeholder(int index, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("placeholderScreen"));
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(sideBarEntries()[std::size_t(index)].label.trimmed(), page);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setAlignment(Qt::AlignCenter);
    ui::theme::applyTextRole(title, ui::theme::TextRole::HeadlineSmall);
    layout->addWidget(title);
    return page;
}
}  // namespace

QWidget* createScreen(int index, QWidget* parent) {
    switch (index) {
        case 0:
            return new screens::DashboardScreen(parent);
        case 1:
            return new screens::MaintenanceScreen(parent);
        case 2:
            return new screens::WorkOrderScreen(parent);
        case 3:
            return new screens::InventoryScreen(parent);
        case 4:
            return new screens::UserManagementScreen(parent);
        case 5:
            if (auto* page = update::createUpdatePageThroughModule(parent)) return page;
            return placeholder(index, parent);
        default:
            return placeholder(index, parent);
    }
}

}  // namespace korvane::mainscreen
