#include "screens/main/side_bar_entries.h"

#include "screens/dashboard/dashboard.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/user_admin/user_management_screen.h"
#include "screens/workorder/workorder_tabs.h"
#include "update/update_page.h"

namespace korvane::mainscreen {

namespace {
// Gives each screen type the same plain signature, so its address fits SideBarEntry::create.
template <typename Screen>
QWidget* make(QWidget* parent) {
    return new Screen(parent);
}
}  // namespace

std::span<const SideBarEntry> sideBarEntries() {
    static const SideBarEntry entries[]{
        {QStringLiteral("  Dashboard"), QStringLiteral("dashboard"),
         &make<screens::DashboardScreen>},
        {QStringLiteral("  Schedules"), QStringLiteral("list"), &make<screens::MaintenanceScreen>},
        {QStringLiteral("  Work Order"), QStringLiteral("work"), &make<screens::WorkOrderTabs>},
        {QStringLiteral("  Inventory"), QStringLiteral("store"), &make<screens::InventoryScreen>},
        // Managing users and replacing the program are for administrators.
        {QStringLiteral("  Users"), QStringLiteral("person"), &make<screens::UserManagementScreen>,
         EntryAccess::Administrators},
        {QStringLiteral("  Update"), QStringLiteral("update"), &make<update::UpdatePage>,
         EntryAccess::Administrators},
    };
    return entries;
}

QList<EntryAccess> sideBarAccess() {
    QList<EntryAccess> access;
    for (const SideBarEntry& entry : sideBarEntries()) access.append(entry.access);
    return access;
}

}  // namespace korvane::mainscreen
