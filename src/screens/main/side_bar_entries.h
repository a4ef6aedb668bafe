#pragma once

#include <QString>
#include <span>

class QWidget;

namespace korvane::mainscreen {

struct SideBarEntry {
    QString label;  // as shown, with its two leading spaces
    QString glyph;  // Material Icons glyph name
    // Builds the entry's screen, owned through `parent`; null when it cannot,
    // and the entry shows an empty page with its name instead.
    QWidget* (*create)(QWidget* parent);
};

// The entries in side-bar order; the index selects the content screen. A new
// screen is registered by its line in side_bar_entries.cpp alone.
std::span<const SideBarEntry> sideBarEntries();

}  // namespace korvane::mainscreen
