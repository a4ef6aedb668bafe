#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

namespace korvane::ui {

// Material Icons glyphs by name ("dashboard", "add", "refresh", ...), drawn
// from the icon font compiled into the resources.
QFont iconFont(int pixelSize);
QIcon materialIcon(const QString& glyphName, const QColor& color = Qt::white, int pixelSize = 24);

// Registers the fonts and images compiled into the resources (":/fonts/…",
// ":/assets/images/…"); cheap to repeat. loadBundledFonts() calls it.
void initResources();

// Loads the fonts compiled into the resources (icons, Poppins, the CJK
// fallback); call once after the QApplication exists. Returns the Poppins
// family, or an empty text when the Poppins files were not part of the build.
QString loadBundledFonts();

// The family of the compiled-in CJK fallback font (fonts/cjk_fallback_font.h)
// once loaded, or an empty text when it was not part of the build.
QString cjkFallbackFamily();

}  // namespace korvane::ui
