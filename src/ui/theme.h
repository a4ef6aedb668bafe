#pragma once

#include <QColor>

namespace korvane::ui::theme {

// Colours shared by every screen (ARGB).
inline const QColor kScaffold = QColor::fromRgba(0xFF212332);
inline const QColor kCanvas = QColor::fromRgba(0xFF2A2D3E);
inline const QColor kBody = QColor::fromRgba(0xFFFFFFFF);
inline const QColor kError = QColor::fromRgba(0xFFF44336);

}  // namespace korvane::ui::theme
