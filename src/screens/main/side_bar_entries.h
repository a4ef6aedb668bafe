#pragma once

#include <QList>
#include <QString>
#include <span>

#include "screens/main/side_bar_controller.h"

class QWidget;

namespace korvane::mainscreen {

struct SideBarEntry {
    QString label;  // as shown, with its two leading spaces
    QString glyph;  // Material Icons glyph name
    // Builds the entry's screen, owned through `parent`; null when it cannot,
    // and the entry shows an empty page with its name instead.
    QWidget* (*create)(QWidget* parent);
    EntryAccess access = EntryAccess::Everyone;
};

// The entries in side-bar order; the index selects the content screen. A new
// screen is registered by its line in side_bar_entries.cpp alone.
std::span<const SideBarEntry> sideBarEntries();
// Their access rules, in the same order, for the side bar's controller.
QList<EntryAccess> sideBarAccess();

}  // namespace korvane::mainscreen
