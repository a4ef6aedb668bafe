#pragma once

#include <QFont>
#include <QSize>
#include <QString>

namespace korvane::ui {

// True when `text`, wrapped at word boundaries as table cells wrap, fits
// within `size` in `font`: no line wider than the cell, no more lines than it
// holds.
bool cellTextFits(const QString& text, const QFont& font, const QSize& size);

// What a table cell of `size` shows of `text`: the text when it fits, else
// its longest beginning that fits followed by one "…". The cut never falls
// inside a number, so a number shows with all its digits or not at all (a
// cut number would read as another value); the whole text is the tool tip.
QString fitCellText(const QString& text, const QFont& font, const QSize& size);

}  // namespace korvane::ui
