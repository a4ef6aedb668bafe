#pragma once

#include <QString>
#include <array>

namespace korvane::mainscreen {

struct SideBarEntry {
    QString label;  // as shown, with its two leading spaces
    QString glyph;  // Material Icons glyph name
};

// The six entries in side-bar order; the index selects the content screen.
inline const std::array<SideBarEntry, 6>& sideBarEntries() {
    static const std::array<SideBarEntry, 6> entries{{
        {QStringLiteral("  Dashboard"), QStringLiteral("dashboard")},
        {QStringLiteral("  Schedules"), QStringLiteral("list")},
        {QStringLiteral("  Work Order"), QStringLiteral("work")},
        {QStringLiteral("  Inventory"), QStringLiteral("store")},
        {QStringLiteral("  Users"), QStringLiteral("person")},
        {QStringLiteral("  Update"), QStringLiteral("update")},
    }};
    return entries;
}

}  // namespace korvane::mainscreen
