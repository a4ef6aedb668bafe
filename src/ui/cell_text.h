#pragma once

#include <QFont>
#include <QSize>
#include <QString>

namespace korvane::ui {

// True when `text`, wrapped at word boundaries or anywhere (as table cells
// wrap), fits within `size` in `font`.
bool cellTextFits(const QString& text, const QFont& font, const QSize& size);

// What a table cell of `size` shows of `text`: the text when it fits. When it
// does not and it holds numbers, the other parts are shortened first (each
// cut part ends in "…"), so every digit stays readable while the cell can
// hold the numbers at all. Otherwise the text as it is, for the view to cut.
QString fitCellText(const QString& text, const QFont& font, const QSize& size);

}  // namespace korvane::ui
